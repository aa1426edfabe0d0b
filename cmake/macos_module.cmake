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
torv_sources(napi_table_sources torv_platform_napi)
torv_sources(napi_function_sources torv_platform_addon)
add_library(torv_native_napi MODULE ${napi_sources} ${napi_table_sources} ${napi_function_sources})
set_target_properties(torv_native_napi PROPERTIES PREFIX "" SUFFIX .node
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/napi CXX_VISIBILITY_PRESET hidden)
target_compile_definitions(torv_native_napi PRIVATE NAPI_VERSION=${napi_version})
target_compile_options(torv_native_napi PRIVATE "SHELL:-isystem ${TORV_NODE_API_INCLUDE}"
  "SHELL:-isystem ${TORV_NODE_ADDON_API_INCLUDE}")
target_link_libraries(torv_native_napi PRIVATE torv_core)
target_link_options(torv_native_napi PRIVATE -undefined dynamic_lookup)
