// HostModuleLoadHook's answers, one line per case (check_report.h); exit
// status 0 when all hold. Built with the add-on's compiler and flags, linked
// with the same object code as the add-on's hook.
#include <stdio.h>

#include "check_report.h"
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

const char* Describe(FARPROC answer, FARPROC executable) {
  return answer == nullptr ? "null" : answer == executable ? "executable" : "other";
}

}  // namespace

extern "C" int TestMain() {
  const FARPROC executable = reinterpret_cast<FARPROC>(GetModuleHandleA(nullptr));
  torv_test::Report report;
  for (const Case& c : kCases) {
    DelayLoadInfo info = {};
    info.cb = sizeof info;
    info.szDll = c.library;
    const FARPROC answer = HostModuleLoadHook(c.notification, &info);
    char name[96];
    snprintf(name, sizeof name, "hook(%u, %s) -> %s", c.notification, c.library != nullptr ? c.library : "(null)",
             c.answersExecutable ? "executable" : "null");
    report.Check(c.answersExecutable ? answer == executable : answer == nullptr, name, "answered %s",
                 Describe(answer, executable));
  }
  // The variable that the binding routine reads points at the hook.
  report.Check(__pfnDliNotifyHook2 == &HostModuleLoadHook, "__pfnDliNotifyHook2 is HostModuleLoadHook");
  ExitProcess(report.End());
}
