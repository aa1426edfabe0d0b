# Rule overrides of the clang-msvc toolchain (CMAKE_USER_MAKE_RULES_OVERRIDE_CXX
# and _RC): CMake would link through the compiler driver, which adds MSVC's
# default libraries and start-up code; there are none here. lld-link links
# exactly the objects and libraries that each target names.
set(TORV_LINK_COMMON "/nodefaultlib /machine:x64 /opt:ref")

set(CMAKE_CXX_LINK_EXECUTABLE
  "<CMAKE_LINKER> ${TORV_LINK_COMMON} <LINK_FLAGS> <OBJECTS> /out:<TARGET> <LINK_LIBRARIES>")
# Modules only (the add-on, torvWindowsNative.dll): they export nothing to
# link against, so no import library.
set(CMAKE_CXX_CREATE_SHARED_MODULE
  "<CMAKE_LINKER> /dll ${TORV_LINK_COMMON} /noimplib <LINK_FLAGS> <OBJECTS> /out:<TARGET> <LINK_LIBRARIES>")
set(CMAKE_CXX_CREATE_STATIC_LIBRARY "<CMAKE_AR> /nologo /out:<TARGET> <OBJECTS>")
set(CMAKE_CXX_CREATE_CONSOLE_EXE "/subsystem:console")
set(CMAKE_CXX_CREATE_WIN32_EXE "/subsystem:windows")
set(CMAKE_CXX_STANDARD_LIBRARIES_INIT "")
# Release: -O2, and the headers' assertions stay (no NDEBUG).
set(CMAKE_CXX_FLAGS_RELEASE_INIT "-O2")
# The C runtime is chosen by each target's libraries, not by defines or
# default-library records.
set(CMAKE_MSVC_RUNTIME_LIBRARY_DEFAULT "")

# llvm-rc takes an argument that starts with "/" for an option just as one
# that starts with "-": a source under /data or /usr would be read as /d or
# /u. "--" ends the options before the source.
set(CMAKE_RC_COMPILE_OBJECT "<CMAKE_RC_COMPILER> <DEFINES> <INCLUDES> <FLAGS> -FO <OBJECT> -- <SOURCE>")
