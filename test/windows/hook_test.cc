// HostModuleLoadHook's answers, one line per case; exit status 0 when all
// hold. Built with the add-on's compiler and flags, linked with the same
// object code as the add-on's hook.
#include <stdio.h>

#include "host_module_hook.h"

namespace {

struct Case {
  unsigned notification;
  const char* library;
  bool answersExecutable;  // else null
};

const Case kCases[] = {
    // Only dliNotePreLoadLibrary gets an answer, whatever the name.
    {dliStartProcessing, "node.exe", false},
    {dliNotePreGetProcAddress, "node.exe", false},
    {dliNoteEndProcessing, "node.exe", false},
    {dliStartProcessing, "iojs.exe", false},
    {dliNotePreGetProcAddress, "iojs.exe", false},
    {dliNoteEndProcessing, "iojs.exe", false},
    {dliStartProcessing, "other.dll", false},
    // The host's names, ASCII case ignored.
    {dliNotePreLoadLibrary, "node.exe", true},
    {dliNotePreLoadLibrary, "NODE.EXE", true},
    {dliNotePreLoadLibrary, "Node.Exe", true},
    {dliNotePreLoadLibrary, "iojs.exe", true},
    {dliNotePreLoadLibrary, "IoJs.ExE", true},
    // Any other name: the routine's own loading.
    {dliNotePreLoadLibrary, "node.dll", false},
    {dliNotePreLoadLibrary, "node", false},
    {dliNotePreLoadLibrary, "node.exe ", false},
    {dliNotePreLoadLibrary, "xnode.exe", false},
    {dliNotePreLoadLibrary, "node.ex", false},
    {dliNotePreLoadLibrary, "host.exe", false},
    {dliNotePreLoadLibrary, "kernel32.dll", false},
    {dliNotePreLoadLibrary, "", false},
    {dliNotePreLoadLibrary, nullptr, false},
};

}  // namespace

extern "C" int TestMain() {
  const FARPROC executable = reinterpret_cast<FARPROC>(GetModuleHandleA(nullptr));
  int failed = 0;
  for (const Case& c : kCases) {
    DelayLoadInfo info = {};
    info.cb = sizeof info;
    info.szDll = c.library;
    const FARPROC answer = HostModuleLoadHook(c.notification, &info);
    const bool ok = c.answersExecutable ? answer == executable : answer == nullptr;
    if (!ok) ++failed;
    printf("%s hook(%u, %s) -> %s\n", ok ? "ok" : "FAIL", c.notification,
           c.library != nullptr ? c.library : "(null)",
           answer == nullptr ? "null" : answer == executable ? "executable" : "other");
  }
  // The variable that the binding routine reads points at the hook.
  const bool installed = __pfnDliNotifyHook2 == &HostModuleLoadHook;
  if (!installed) ++failed;
  printf("%s __pfnDliNotifyHook2 is HostModuleLoadHook\n", installed ? "ok" : "FAIL");
  fflush(stdout);
  ExitProcess(failed == 0 ? 0 : 1);
}
