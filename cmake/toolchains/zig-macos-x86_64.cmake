# macOS on x86_64, with Zig (zig-macos.cmake).
set(TORV_ZIG_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/zig-macos.cmake)
