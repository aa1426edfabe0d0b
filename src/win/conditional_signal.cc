// A signal sent only to the process that started at a given time. The
// process is opened first; the handle names that one process for good (its
// id is not given to another while a handle is open), so the creation time
// read through it and the termination through it concern the same process:
// no window.
//
// Windows has no signals: as for process.kill (libuv's uv_kill), SIGTERM,
// SIGKILL, SIGINT and SIGQUIT end the process (TerminateProcess, exit code
// 1), 0 only checks that it could be ended, and any other number is not
// supported. A hold suspends or resumes every thread of the process
// (NtSuspendProcess, NtResumeProcess: what debuggers and Process Explorer
// use), checked by its creation time as a signal is; killTree itself ends a
// tree without suspending it.
#include <windows.h>
// After windows.h, whose types it uses.
#include <winternl.h>

#include "handle.h"
#include "platform.h"
#include "start_time.h"

namespace torv {
namespace {

// The numbers of os.constants.signals on Windows (the C runtime's and
// libuv's).
constexpr int kSigint = 2;
constexpr int kSigquit = 3;
constexpr int kSigkill = 9;
constexpr int kSigterm = 15;

constexpr SignalResult kGone{SignalOutcome::kGone, 0};

SignalResult Failed(DWORD error) { return {SignalOutcome::kFailed, static_cast<int32_t>(error)}; }

bool HasExited(HANDLE process) { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }

// ntdll's NtSuspendProcess or NtResumeProcess: not in every SDK's headers and
// import libraries, but in every ntdll.dll, which every process has loaded.
using ProcessCall = NTSTATUS(NTAPI*)(HANDLE);

ProcessCall NtdllFunction(const char* name) {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll == nullptr ? nullptr
                          : reinterpret_cast<ProcessCall>(
                                reinterpret_cast<void (*)()>(GetProcAddress(ntdll, name)));
}

// Opens `pid` with `access` when it is the process that started at
// `startTime` and has not exited; else the outcome to give.
SignalResult OpenIfStarted(uint32_t pid, double startTime, DWORD access, HANDLE* handle) {
  *handle = nullptr;
  // Pid 0 is the idle process; OpenProcess refuses it anyway.
  if (pid == 0) return kGone;
  const HANDLE opened =
      OpenProcess(access | PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid);
  if (opened == nullptr) {
    const DWORD error = GetLastError();
    // No process of that id.
    return error == ERROR_INVALID_PARAMETER ? kGone : Failed(error);
  }
  Handle process(opened);
  FILETIME created;
  FILETIME exited;
  FILETIME kernel;
  FILETIME user;
  if (GetProcessTimes(process.get(), &created, &exited, &kernel, &user) == 0)
    return Failed(GetLastError());
  // A process that has exited stays an object while someone holds a handle
  // to it, under its id.
  if (StartTimeMs(created) != startTime || HasExited(process.get())) return kGone;
  *handle = process.Release();
  return {SignalOutcome::kSignalled, 0};
}

ProcessCall SuspendCall() {
  static const ProcessCall call = NtdllFunction("NtSuspendProcess");
  return call;
}

ProcessCall ResumeCall() {
  static const ProcessCall call = NtdllFunction("NtResumeProcess");
  return call;
}

}  // namespace

SignalResult HoldIfStarted(uint32_t pid, double startTime, Hold hold) {
  HANDLE opened;
  const SignalResult open = OpenIfStarted(pid, startTime, PROCESS_SUSPEND_RESUME, &opened);
  if (opened == nullptr) return open;
  const Handle process(opened);
  const ProcessCall call = hold == Hold::kStop ? SuspendCall() : ResumeCall();
  if (call == nullptr) return Failed(ERROR_PROC_NOT_FOUND);
  const NTSTATUS status = call(process.get());
  if (status >= 0) return {SignalOutcome::kSignalled, 0};
  return HasExited(process.get()) ? kGone : Failed(RtlNtStatusToDosError(status));
}

bool TableIdsAreOurs() { return true; }

SignalResult SignalIfStarted(uint32_t pid, double startTime, int signal) {
  HANDLE opened;
  const SignalResult open = OpenIfStarted(pid, startTime, PROCESS_TERMINATE, &opened);
  if (opened == nullptr) return open;
  const Handle process(opened);
  switch (signal) {
    case 0:
      return {SignalOutcome::kSignalled, 0};
    case kSigint:
    case kSigquit:
    case kSigkill:
    case kSigterm:
      if (TerminateProcess(process.get(), 1) != 0) return {SignalOutcome::kSignalled, 0};
      {
        const DWORD error = GetLastError();
        // Access is denied to a process that exited in the meantime.
        return HasExited(process.get()) ? kGone : Failed(error);
      }
    default:
      return Failed(ERROR_NOT_SUPPORTED);
  }
}

}  // namespace torv
