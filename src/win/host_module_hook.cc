// Installed through __pfnDliNotifyHook2; no failure hook: a host function
// that the executable lacks raises the binding routine's exception.
#include "host_module_hook.h"

namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// No C runtime call: this runs inside the loader's binding of the first
// host function, during the module's own load.
bool EqualsIgnoringAsciiCase(const char* a, const char* lowerB) {
  for (; *a != '\0' && *lowerB != '\0'; ++a, ++lowerB) {
    if (AsciiLower(*a) != *lowerB) return false;
  }
  return *a == *lowerB;
}

}  // namespace

FARPROC WINAPI HostModuleLoadHook(unsigned dliNotify, PDelayLoadInfo pdli) {
  if (dliNotify != dliNotePreLoadLibrary) return nullptr;
  const char* name = pdli->szDll;
  if (name == nullptr) return nullptr;
  if (EqualsIgnoringAsciiCase(name, "iojs.exe") || EqualsIgnoringAsciiCase(name, "node.exe")) {
    return reinterpret_cast<FARPROC>(GetModuleHandleA(nullptr));
  }
  return nullptr;
}

extern "C" const PfnDliHook __pfnDliNotifyHook2 = HostModuleLoadHook;
