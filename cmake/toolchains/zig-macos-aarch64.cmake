# macOS on aarch64, with Zig (zig-macos.cmake).
set(TORV_ZIG_ARCH aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/zig-macos.cmake)
