// The C runtime start-up of the libraries that the cross build links with
// lld-link against ucrtbase.dll (the add-on and torvWindowsNative.dll), in
// place of MSVC's static start-up code, which is not available there.
//
// On process attach it runs the static initialisers that the compiler put
// between the .CRT$XCA and .CRT$XCZ markers (the add-on's only one is its
// registration with the host) and turns off thread attach and detach
// notifications, as MSVC's default DllMain does. The library defines no
// DllMain of its own. Standard output is ucrtbase's: it writes out its
// buffer when it is detached from the process.
#include <windows.h>

namespace {

using StaticInitializer = void(__cdecl*)();

}  // namespace

#pragma section(".CRT$XCA", read)
#pragma section(".CRT$XCZ", read)
__declspec(allocate(".CRT$XCA")) const StaticInitializer torvInitializersBegin = nullptr;
__declspec(allocate(".CRT$XCZ")) const StaticInitializer torvInitializersEnd = nullptr;

extern "C" {
// Marks floating-point use for the linker, as MSVC's runtime does.
int _fltused = 0;

BOOL WINAPI TorvDllStartup(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    DisableThreadLibraryCalls(instance);
    // The linker orders the .CRT$XC* sections by name; padding between them
    // reads as null entries.
    const volatile StaticInitializer* entry = &torvInitializersBegin + 1;
    for (; entry < &torvInitializersEnd; ++entry) {
      if (*entry != nullptr) (*entry)();
    }
  }
  return TRUE;
}
}
