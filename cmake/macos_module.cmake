# The Node-API module for macOS (the Zig cross build, cmake/toolchains/
# zig-macos.cmake): one build per arch serves every Node with Node-API 8.
#   table/torv_table.node
# Node-API is a C interface that the host executable exports: its napi_*
# symbols stay undefined here and are looked up in the process that loads
# the module (-undefined dynamic_lookup); libSystem is the only library it
# names, and libc++ is linked in (Zig links its own statically).
set(TORV_NODE_API_HEADERS ${PROJECT_SOURCE_DIR}/node_modules/node-api-headers)
find_path(TORV_NODE_API_INCLUDE node_api.h PATHS ${TORV_NODE_API_HEADERS}/include NO_DEFAULT_PATH)
if(NOT TORV_NODE_API_INCLUDE)
  message(FATAL_ERROR "node_api.h not found under ${TORV_NODE_API_HEADERS}: run npm install")
endif()

torv_sources(table_sources torv_table)
torv_sources(table_platform_sources torv_table_macos)
add_library(torv_table MODULE ${table_sources} ${table_platform_sources})
set_target_properties(torv_table PROPERTIES PREFIX "" SUFFIX .node
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/table CXX_VISIBILITY_PRESET hidden)
target_compile_definitions(torv_table PRIVATE NAPI_VERSION=8)
target_compile_options(torv_table PRIVATE "SHELL:-isystem ${TORV_NODE_API_INCLUDE}")
target_link_libraries(torv_table PRIVATE torv_core)
target_link_options(torv_table PRIVATE -undefined dynamic_lookup)
