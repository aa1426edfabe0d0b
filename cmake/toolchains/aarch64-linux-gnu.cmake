# Cross-compiles proclist for 64-bit Arm Linux with Debian's
# g++-aarch64-linux-gnu, against the arm64 C library of Debian's cross
# packages (/usr/aarch64-linux-gnu); qemu-user runs the result here
# (tools/linux-arches.js, tools/prebuild.js).
#   cmake -S . -B out/linux-arm64/release -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(TORV_CROSS_TRIPLET aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${TORV_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TORV_CROSS_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${TORV_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
