// Waiting for a process to end on Windows: the process opened for SYNCHRONIZE
// (the handle names that one process for good, so the creation time read
// through it settles the reuse of its id), and its end awaited by the
// system's wait threads (RegisterWaitForSingleObject: each waits for up to 63
// handles, so no thread per wait), which queue it and wake the event loop;
// the loop's thread reports it.
#include <windows.h>

#include <map>
#include <vector>

#include "exit_wait.h"
#include "platform.h"
#include "start_time.h"

namespace torv {
namespace {

bool HasExited(HANDLE process) { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }

// The process `pid` if it is the one that started at `startTime` and has not
// exited; else null, with `*ended` saying whether it has ended (or cannot be
// opened).
HANDLE OpenStarted(uint32_t pid, double startTime, bool* ended) {
  *ended = true;
  if (pid == 0) return nullptr;
  const HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) {
    // Any other error: the process is there but refused to us.
    *ended = GetLastError() == ERROR_INVALID_PARAMETER;
    return nullptr;
  }
  FILETIME created;
  FILETIME exited;
  FILETIME kernel;
  FILETIME user;
  if (GetProcessTimes(process, &created, &exited, &kernel, &user) == 0) {
    *ended = false;
  } else if (StartTimeMs(created) == startTime && !HasExited(process)) {
    *ended = false;
    return process;
  }
  CloseHandle(process);
  return nullptr;
}

class ThreadPoolWaiter final : public ExitWaiter {
 public:
  ThreadPoolWaiter(ExitSink* sink, Wake wake) : sink_(sink), wake_(wake) {
    InitializeSRWLock(&lock_);
  }
  ~ThreadPoolWaiter() override {
    for (const auto& entry : waits_) Finish(entry.second);
  }

  WaitStart Add(uint64_t token, uint32_t pid, double startTime) override {
    bool ended = false;
    const HANDLE process = OpenStarted(pid, startTime, &ended);
    if (process == nullptr) return ended ? WaitStart::kEnded : WaitStart::kUnsupported;
    Wait* wait = new Wait{this, token, process, nullptr};
    if (RegisterWaitForSingleObject(&wait->registration, process, OnSignalled, wait, INFINITE,
                                    WT_EXECUTEONLYONCE) == 0) {
      CloseHandle(process);
      delete wait;
      return WaitStart::kUnsupported;
    }
    waits_[token] = wait;
    return WaitStart::kWaiting;
  }

  void Remove(uint64_t token) override {
    const auto found = waits_.find(token);
    if (found == waits_.end()) return;
    Finish(found->second);
    waits_.erase(found);
  }

  void Drain() override {
    std::vector<uint64_t> ended;
    AcquireSRWLockExclusive(&lock_);
    ended.swap(ended_);
    ReleaseSRWLockExclusive(&lock_);
    for (const uint64_t token : ended) {
      const auto found = waits_.find(token);
      // Removed after its process ended and before this drain.
      if (found == waits_.end()) continue;
      Finish(found->second);
      waits_.erase(found);
      sink_->OnExit(token);
    }
  }

  void Close(void (*closed)(void*), void* context) override {
    for (const auto& entry : waits_) Finish(entry.second);
    waits_.clear();
    closed(context);
  }

 private:
  struct Wait {
    ThreadPoolWaiter* owner;
    uint64_t token;
    HANDLE process;
    HANDLE registration;
  };

  // On a wait thread.
  static VOID CALLBACK OnSignalled(PVOID context, BOOLEAN) {
    Wait* wait = static_cast<Wait*>(context);
    ThreadPoolWaiter* owner = wait->owner;
    AcquireSRWLockExclusive(&owner->lock_);
    owner->ended_.push_back(wait->token);
    ReleaseSRWLockExclusive(&owner->lock_);
    owner->wake_.call(owner->wake_.context);
  }

  // Returns once no callback of the wait runs or will.
  static void Finish(Wait* wait) {
    UnregisterWaitEx(wait->registration, INVALID_HANDLE_VALUE);
    CloseHandle(wait->process);
    delete wait;
  }

  ExitSink* sink_;
  Wake wake_;
  SRWLOCK lock_;
  std::vector<uint64_t> ended_;  // under lock_
  std::map<uint64_t, Wait*> waits_;
};

}  // namespace

bool ProcessEnded(uint32_t pid, double startTime) {
  bool ended = false;
  const HANDLE process = OpenStarted(pid, startTime, &ended);
  if (process != nullptr) {
    CloseHandle(process);
    return false;
  }
  if (ended) return true;
  // Refused to us: the table, which opens no process, still tells; a table
  // that could not be read tells nothing, and the wait goes on.
  int32_t error = 0;
  const ProcessTable table = CollectProcess(pid, 0, &error);
  if (error != 0) return false;
  return table.empty() || table[0].startTime != startTime;
}

std::unique_ptr<ExitWaiter> ExitWaiter::Create(uv_loop_s*, ExitSink* sink, Wake wake) {
  return std::make_unique<ThreadPoolWaiter>(sink, wake);
}

}  // namespace torv
