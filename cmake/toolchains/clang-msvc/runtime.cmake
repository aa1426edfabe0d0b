# What MSVC's runtime would give the clang-msvc build's programs and
# libraries, as targets to link: the start-up code of a library, the C++
# allocation functions, and the import libraries of the system and of the C
# runtime (Wine's kernel32, ntdll, advapi32, shell32, iphlpapi and ucrtbase). The top CMakeLists.txt includes
# this file in that build alone.

# A library's entry routine: it runs the static initialisers (the add-on's
# registration with its host among them). Linked with torv_clang_msvc_dll().
add_library(torv_dll_startup OBJECT ${CMAKE_CURRENT_LIST_DIR}/crt_start.cc)
# operator new and delete on ucrtbase's malloc and free.
add_library(torv_cxx_runtime OBJECT ${CMAKE_CURRENT_LIST_DIR}/cxx_runtime.cc)

set(TORV_KERNEL32 ${TORV_WINE_LIB}/libkernel32.a)
set(TORV_UCRTBASE ${TORV_WINE_LIB}/libucrtbase.a)
set(TORV_NTDLL ${TORV_WINE_LIB}/libntdll.a)
set(TORV_ADVAPI32 ${TORV_WINE_LIB}/libadvapi32.a)
set(TORV_SHELL32 ${TORV_WINE_LIB}/libshell32.a)
set(TORV_IPHLPAPI ${TORV_WINE_LIB}/libiphlpapi.a)
# mingw-w64's __delayLoadHelper2, which calls __pfnDliNotifyHook2 (Wine's own
# binding routine ignores the hook). It calls the image base by the name that
# mingw's linker gives it.
set(TORV_DELAYLOAD_HELPER ${TORV_MINGW_LIB}/libmingwex.a)
set(TORV_DELAYLOAD_HELPER_OPTIONS /alternatename:__image_base__=__ImageBase)

# torv_clang_msvc_dll(TARGET): TARGET, a MODULE library, starts with our
# start-up code.
function(torv_clang_msvc_dll target)
  target_link_libraries(${target} PRIVATE torv_dll_startup)
  target_link_options(${target} PRIVATE /entry:TorvDllStartup)
  # Nothing is exported by declaration: no <target>_EXPORTS define.
  set_target_properties(${target} PROPERTIES DEFINE_SYMBOL "")
endfunction()
