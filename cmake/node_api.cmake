# What the cross builds of the Node-API module share: Node-API's headers and
# lists (the devDependency node-api-headers) and the Node-API version the
# module is built for, package.json's binary.napi_versions, as binding.gyp
# reads it.
set(TORV_NODE_API_HEADERS ${PROJECT_SOURCE_DIR}/node_modules/node-api-headers)
find_path(TORV_NODE_API_INCLUDE node_api.h PATHS ${TORV_NODE_API_HEADERS}/include NO_DEFAULT_PATH)
if(NOT TORV_NODE_API_INCLUDE)
  message(FATAL_ERROR "node_api.h not found under ${TORV_NODE_API_HEADERS}: run npm install")
endif()
# node-addon-api, the C++ wrapper the module is written on (a dependency:
# header-only).
find_path(TORV_NODE_ADDON_API_INCLUDE napi.h PATHS ${PROJECT_SOURCE_DIR}/node_modules/node-addon-api NO_DEFAULT_PATH)
if(NOT TORV_NODE_ADDON_API_INCLUDE)
  message(FATAL_ERROR "napi.h not found under node_modules/node-addon-api: run npm install")
endif()
file(READ ${PROJECT_SOURCE_DIR}/package.json package_json)
string(JSON napi_version GET "${package_json}" binary napi_versions 0)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/package.json)
