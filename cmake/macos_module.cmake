# The Node-API module for macOS (the Zig cross build, cmake/toolchains/
# zig-macos.cmake): one build per arch serves every Node with its Node-API
# version, every function of the package included.
#   napi/torv_native_napi.node
# Node-API is a C interface that the host executable exports: its napi_*
# symbols stay undefined here and are looked up in the process that loads
# the module (-undefined dynamic_lookup); libSystem is the only library it
# names, and libc++ is linked in (Zig links its own statically).
include(${PROJECT_SOURCE_DIR}/cmake/node_api.cmake)

torv_sources(napi_sources torv_napi)
torv_sources(napi_table_sources torv_table_macos)
torv_sources(napi_function_sources torv_addon_posix)
torv_sources(napi_wait_sources torv_wait_macos)
add_library(torv_native_napi MODULE ${napi_sources} ${napi_table_sources} ${napi_function_sources}
  ${napi_wait_sources})
set_target_properties(torv_native_napi PROPERTIES PREFIX "" SUFFIX .node
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/napi CXX_VISIBILITY_PRESET hidden)
target_compile_definitions(torv_native_napi PRIVATE NAPI_VERSION=${napi_version}
  ${TORV_NODE_ADDON_API_DEFINITIONS})
# libuv's header (the waits poll descriptors on the host's event loop; its
# uv_* symbols are the host's, as napi_* are): the one of the Node that runs
# the build, since libuv keeps its interface within version 1.
execute_process(COMMAND node -p "require('path').resolve(process.execPath, '../../include/node')"
  OUTPUT_VARIABLE node_include OUTPUT_STRIP_TRAILING_WHITESPACE)
find_path(TORV_UV_INCLUDE uv.h PATHS ${node_include} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT TORV_UV_INCLUDE)
  message(FATAL_ERROR "uv.h not found under ${node_include}: the Node that runs the build has no headers")
endif()
target_compile_options(torv_native_napi PRIVATE "SHELL:-isystem ${TORV_NODE_API_INCLUDE}"
  "SHELL:-isystem ${TORV_NODE_ADDON_API_INCLUDE}" "SHELL:-isystem ${TORV_UV_INCLUDE}")
target_link_libraries(torv_native_napi PRIVATE torv_core)
target_link_options(torv_native_napi PRIVATE -undefined dynamic_lookup)
# What the module never reaches of that libc++ stays out, and the release
# file ships without its symbol tables (its exports stay, in the export trie).
target_link_options(torv_native_napi PRIVATE -Wl,-dead_strip $<$<CONFIG:Release>:-s>)
