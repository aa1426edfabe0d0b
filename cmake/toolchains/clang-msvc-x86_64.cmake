# Cross-compiles MSVC-ABI code for 64-bit Windows on Debian with clang and
# lld-link (LLVM 16): the add-on, which must call the V8 C++ interface that
# node.exe exports under MSVC names, torvWindowsNative.dll and hook_test.exe.
#   cmake -S . -B out/windows/clang-msvc -DCMAKE_BUILD_TYPE=Release \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/clang-msvc-x86_64.cmake \
#     -DTORV_NODE_PACKAGES=out/node-packages
# (tools/windows/build.js fetches the hosts' packages into that folder.)
# The build type must be given: CMake's Windows default is Debug.
#
# There is no MSVC here: the C++ library is libc++'s headers alone, the C
# runtime headers are Wine's, the C runtime is Wine's ucrtbase.dll, and the
# start-up code and the few C++ runtime pieces are our own
# (cmake/toolchains/clang-msvc/). Nothing is linked by default: each target
# names its runtime (clang-msvc/runtime.cmake).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(TORV_LLVM_BIN /usr/lib/llvm-16/bin)
set(TORV_CLANG_MSVC_DIR ${CMAKE_CURRENT_LIST_DIR}/clang-msvc)
set(TORV_WINE_INCLUDE /usr/include/wine/wine)
set(TORV_WINE_LIB /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)
set(TORV_LIBCXX_INCLUDE /usr/lib/llvm-16/include/c++/v1)
set(TORV_MINGW_LIB /usr/x86_64-w64-mingw32/lib)
foreach(file ${TORV_LLVM_BIN}/clang++ ${TORV_LLVM_BIN}/lld-link ${TORV_LLVM_BIN}/llvm-lib
    ${TORV_LLVM_BIN}/llvm-rc ${TORV_LLVM_BIN}/llvm-dlltool ${TORV_WINE_INCLUDE}/msvcrt/stdio.h
    ${TORV_WINE_LIB}/libucrtbase.a ${TORV_WINE_LIB}/libkernel32.a ${TORV_WINE_LIB}/libntdll.a
    ${TORV_LIBCXX_INCLUDE}/vector
    ${TORV_MINGW_LIB}/libmingwex.a)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "clang-msvc toolchain: ${file} is missing (Debian packages: see .ci/run)")
  endif()
endforeach()

set(CMAKE_CXX_COMPILER ${TORV_LLVM_BIN}/clang++)
set(CMAKE_CXX_COMPILER_TARGET x86_64-pc-windows-msvc)
set(CMAKE_RC_COMPILER ${TORV_LLVM_BIN}/llvm-rc)
set(CMAKE_LINKER ${TORV_LLVM_BIN}/lld-link)
set(CMAKE_AR ${TORV_LLVM_BIN}/llvm-lib)
# Nothing links without the runtime that the project supplies: CMake's own
# compiler checks stop at a static library.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# lld-link and llvm-rc called directly, not through the compiler driver.
set(CMAKE_USER_MAKE_RULES_OVERRIDE_CXX ${TORV_CLANG_MSVC_DIR}/rules.cmake)
set(CMAKE_USER_MAKE_RULES_OVERRIDE_RC ${TORV_CLANG_MSVC_DIR}/rules.cmake)

# The system headers, in this order: our compatibility headers (each wraps
# its namesake below it with #include_next), libc++, then Wine's C runtime
# and Windows headers. Project and host include folders come after them
# (a target's -isystem options follow these flags).
string(JOIN " " CMAKE_CXX_FLAGS_INIT
  -fms-compatibility -fms-extensions -nostdinc++ -nostdlibinc
  -fno-exceptions -fno-rtti -fno-threadsafe-statics
  -isystem ${TORV_CLANG_MSVC_DIR}/compat -isystem ${TORV_LIBCXX_INCLUDE}
  -isystem ${TORV_WINE_INCLUDE}/msvcrt -isystem ${TORV_WINE_INCLUDE}/windows
  # WCHAR is wchar_t as on Windows (Wine would make it char16_t).
  -DWINE_UNICODE_NATIVE -DWIN32 -D_WIN32_WINNT=0x0601 -DNOMINMAX -DWIN32_LEAN_AND_MEAN
  -D_HAS_EXCEPTIONS=0 -D_LIBCPP_NO_AUTO_LINK
  # Gaps of Wine's headers met by uv-win.h and winnt.h.
  -DWSAAPI=__stdcall -D_InterlockedCompareExchange128=wine_InterlockedCompareExchange128)

# CMakeLists.txt builds what only this toolchain links when it is set, with
# the runtime of clang-msvc/runtime.cmake.
set(TORV_CLANG_MSVC ON)
