# The Node-API module in the Zig cross builds: macOS (cmake/toolchains/
# zig-macos.cmake), musl and Windows on arm64 (zig-cross.cmake). One build
# per target serves every host with its Node-API version, every function of
# the package included.
#   napi/torv_native_napi.node
# Node-API is a C interface that the host gives: on macOS its napi_* symbols
# stay undefined and are looked up in the process that loads the module
# (-undefined dynamic_lookup), on Linux they stay undefined likewise, and on
# Windows they are imported from node.exe by name (Zig 0.11's linker has no
# delay-load, so the hook that binds the x64 module to any host executable
# is not in this build). libc++ is linked in (Zig links its own statically);
# the system's C library is the only library named.
include(${PROJECT_SOURCE_DIR}/cmake/node_api.cmake)

torv_node_api_module()
set_target_properties(torv_native_napi PROPERTIES CXX_VISIBILITY_PRESET hidden)
target_compile_definitions(torv_native_napi PRIVATE NAPI_VERSION=${napi_version})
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
# Without libc++abi's demangler (zig-runtime.cc), in proclist too.
target_sources(torv_native_napi PRIVATE ${PROJECT_SOURCE_DIR}/cmake/toolchains/zig-runtime.cc)
target_sources(proclist PRIVATE ${PROJECT_SOURCE_DIR}/cmake/toolchains/zig-runtime.cc)

if(APPLE)
  # Stripped, and without what nothing reaches (Zig's Mach-O linker takes no
  # list of exports: libc++'s symbols stay exported).
  target_link_options(torv_native_napi PRIVATE -undefined dynamic_lookup -Wl,-dead_strip -s)
  target_link_options(proclist PRIVATE -Wl,-dead_strip -s)
elseif(WIN32)
  # Node-API's declarations become dllimports.
  target_compile_definitions(torv_native_napi PRIVATE BUILDING_NODE_EXTENSION)
  torv_node_api_import_library(arm64 ${TORV_ZIG} dlltool)
  torv_default_manifest(torv_native_napi)
  target_link_libraries(torv_native_napi PRIVATE ${TORV_NODE_API_LIB} ntdll advapi32 shell32 iphlpapi)
  add_dependencies(torv_native_napi torv_node_api_imports)
  target_link_options(torv_native_napi PRIVATE -s)
else()
  # Only the module's entry points exported: the rest (our core, libc++)
  # stays local, and --gc-sections drops what they do not reach.
  set(exports ${CMAKE_CURRENT_BINARY_DIR}/napi-exports.map)
  file(WRITE ${exports} "{ global: napi_register_module_v1; node_api_module_get_api_version_v1; local: *; };\n")
  target_link_options(torv_native_napi PRIVATE -s -Wl,--gc-sections -Wl,--version-script=${exports})
  set_property(TARGET torv_native_napi APPEND PROPERTY LINK_DEPENDS ${exports})
  # musl's C library by the name that Alpine's own builds give it (Zig's
  # stub calls it libc.so; musl's loader takes both for itself).
  find_program(TORV_PATCHELF patchelf REQUIRED)
  add_custom_command(TARGET torv_native_napi POST_BUILD
    COMMAND ${TORV_PATCHELF} --replace-needed libc.so libc.musl-${CMAKE_SYSTEM_PROCESSOR}.so.1
      $<TARGET_FILE:torv_native_napi>
    VERBATIM)
endif()
