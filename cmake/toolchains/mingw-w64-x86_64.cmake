# Cross-compiles the plain Win32 programs (proclist.exe and the Win32 test
# programs) for 64-bit Windows with Debian's mingw-w64. torvWindowsNative.dll
# is clang-msvc's: mingw's linker gives every DLL an export directory.
#   cmake -S . -B out/windows/mingw -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TORV_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TORV_MINGW_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${TORV_MINGW_PREFIX}-g++)
set(CMAKE_RC_COMPILER ${TORV_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TORV_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
