// The delayed-binding hook of the add-on build that is bound to the host
// executable ("node.exe"): every host function is looked up in the running
// executable, whatever its file name.
#pragma once
#include <windows.h>
// After windows.h, whose types it uses.
#include <delayimp.h>

// dliNotePreLoadLibrary for "node.exe" or "iojs.exe" (ASCII case ignored):
// the running executable's module handle. Null for any other library name
// and for every other notification: the binding routine's own handling.
FARPROC WINAPI HostModuleLoadHook(unsigned dliNotify, PDelayLoadInfo pdli);
