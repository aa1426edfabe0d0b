# What the cross builds of the Node-API module share: Node-API's headers and
# lists (the devDependency node-api-headers) and the Node-API version the
# module is built for, package.json's binary.napi_versions, as binding.gyp
# reads it.
set(TORV_NODE_API_HEADERS ${PROJECT_SOURCE_DIR}/node_modules/node-api-headers)
find_path(TORV_NODE_API_INCLUDE node_api.h PATHS ${TORV_NODE_API_HEADERS}/include NO_DEFAULT_PATH)
if(NOT TORV_NODE_API_INCLUDE)
  message(FATAL_ERROR "node_api.h not found under ${TORV_NODE_API_HEADERS}: run npm install")
endif()
# node-addon-api, the C++ wrapper the module is written on (headers alone,
# a devDependency; src/napi/glue.h compiles it without C++ exceptions).
find_path(TORV_NODE_ADDON_API_INCLUDE napi.h PATHS ${PROJECT_SOURCE_DIR}/node_modules/node-addon-api NO_DEFAULT_PATH)
if(NOT TORV_NODE_ADDON_API_INCLUDE)
  message(FATAL_ERROR "napi.h not found under node_modules/node-addon-api: run npm install")
endif()
file(READ ${PROJECT_SOURCE_DIR}/package.json package_json)
string(JSON napi_version GET "${package_json}" binary napi_versions 0)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/package.json)

# torv_node_api_import_library(MACHINE DLLTOOL...): the Windows import
# library of node-api-headers' list of Node-API's functions, bound to
# node.exe, made by DLLTOOL (llvm-dlltool, or zig dlltool) for MACHINE
# (i386:x86-64, arm64): TORV_NODE_API_LIB, made by the target
# torv_node_api_imports.
function(torv_node_api_import_library machine)
  find_file(TORV_NODE_API_DEF node_api.def PATHS ${TORV_NODE_API_HEADERS}/def NO_DEFAULT_PATH)
  if(NOT TORV_NODE_API_DEF)
    message(FATAL_ERROR "node_api.def not found under ${TORV_NODE_API_HEADERS}: run npm install")
  endif()
  set(lib ${CMAKE_CURRENT_BINARY_DIR}/node-api/node-api.lib)
  add_custom_command(OUTPUT ${lib}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/node-api
    COMMAND ${ARGN} -m ${machine} -D node.exe -d ${TORV_NODE_API_DEF} -l ${lib}
    DEPENDS ${TORV_NODE_API_DEF}
    COMMENT "Import library of Node-API bound to node.exe" VERBATIM)
  add_custom_target(torv_node_api_imports DEPENDS ${lib})
  set(TORV_NODE_API_LIB ${lib} PARENT_SCOPE)
endfunction()

# torv_node_api_module(): the target torv_native_napi, napi/torv_native_napi.node,
# from the Node-API module's lists of src/sources.gypi for this platform.
function(torv_node_api_module)
  torv_sources(napi_sources torv_napi)
  torv_sources(napi_table_sources torv_platform_napi)
  torv_sources(napi_function_sources torv_platform_addon)
  torv_sources(napi_wait_sources torv_platform_wait)
  add_library(torv_native_napi MODULE ${napi_sources} ${napi_table_sources} ${napi_function_sources}
    ${napi_wait_sources})
  set_target_properties(torv_native_napi PROPERTIES PREFIX "" SUFFIX .node
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/napi)
endfunction()
