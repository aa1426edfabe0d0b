# Cross-compiles for Alpine's musl (x86_64-linux-musl, aarch64-linux-musl)
# and for Windows on arm64 (aarch64-windows-gnu) with Zig's C/C++ compiler,
# which carries musl's and mingw-w64's headers and sources and libc++'s
# (linked statically): the Zig of zig-macos.cmake, fetched by the scripts that
# run this file (tools/musl/build.js, tools/windows/arm64.js), which name it
# in TORV_ZIG_DIR and the target in TORV_ZIG_TARGET:
#   cmake -S . -B out/linux-x64-musl -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/zig-cross.cmake \
#     -DTORV_ZIG_DIR=... -DTORV_ZIG_TARGET=x86_64-linux-musl
set(TORV_ZIG_DIR "" CACHE PATH "The folder of Zig's npm package")
set(TORV_ZIG_TARGET "" CACHE STRING "Zig's target: ARCH-linux-musl or aarch64-windows-gnu")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TORV_ZIG_DIR TORV_ZIG_TARGET)
set(TORV_ZIG ${TORV_ZIG_DIR}/zig)
if(NOT EXISTS ${TORV_ZIG})
  message(FATAL_ERROR "Zig is missing: '${TORV_ZIG}' (the build scripts fetch it and set TORV_ZIG_DIR)")
endif()
if(NOT TORV_ZIG_TARGET MATCHES "^(x86_64|aarch64)-(linux-musl|windows-gnu)$")
  message(FATAL_ERROR "TORV_ZIG_TARGET '${TORV_ZIG_TARGET}' is none of ARCH-linux-musl, ARCH-windows-gnu")
endif()
set(CMAKE_SYSTEM_PROCESSOR ${CMAKE_MATCH_1})
if(CMAKE_MATCH_2 STREQUAL "linux-musl")
  set(CMAKE_SYSTEM_NAME Linux)
else()
  set(CMAKE_SYSTEM_NAME Windows)
  # The manifest resource as a COFF object (Zig 0.11 has no resource compiler).
  set(CMAKE_RC_COMPILER /usr/lib/llvm-16/bin/llvm-windres)
  set(CMAKE_RC_FLAGS_INIT "--target=${CMAKE_MATCH_1}-w64-mingw32")
endif()

set(CMAKE_C_COMPILER ${TORV_ZIG} cc)
set(CMAKE_CXX_COMPILER ${TORV_ZIG} c++)
set(CMAKE_C_COMPILER_TARGET ${TORV_ZIG_TARGET})
set(CMAKE_CXX_COMPILER_TARGET ${TORV_ZIG_TARGET})
# zig's own ar and ranlib.
set(CMAKE_USER_MAKE_RULES_OVERRIDE_CXX ${CMAKE_CURRENT_LIST_DIR}/zig-macos-rules.cmake)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Small files: each function and datum in a section of its own, for the
# linkers' --gc-sections.
set(CMAKE_CXX_FLAGS_INIT "-ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_RELEASE "-Os -DNDEBUG" CACHE STRING "Small files")
