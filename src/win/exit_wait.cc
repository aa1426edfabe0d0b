// Waiting for a process to end on Windows: the process opened for SYNCHRONIZE
// (the handle names that one process for good, so the creation time read
// through it settles the reuse of its id), and its end awaited by the
// system's wait threads (RegisterWaitForSingleObject: each waits for up to 63
// handles, so no thread per wait), which queue it and wake the event loop;
// the loop's thread reports it.
#include <windows.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "exit_wait.h"
#include "handle.h"
#include "platform.h"
#include "start_time.h"

namespace torv {
namespace {

bool HasExited(HANDLE process) { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }

// The process `pid` if it is the one that started at `startTime` and has not
// exited; else an empty handle, with `*ended` saying whether it has ended (or
// cannot be opened).
Handle OpenStarted(uint32_t pid, double startTime, bool* ended) {
  *ended = true;
  if (pid == 0) return Handle(nullptr);
  Handle process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (process.get() == nullptr) {
    // Any other error: the process is there but refused to us.
    *ended = GetLastError() == ERROR_INVALID_PARAMETER;
    return Handle(nullptr);
  }
  FILETIME created;
  FILETIME exited;
  FILETIME kernel;
  FILETIME user;
  if (GetProcessTimes(process.get(), &created, &exited, &kernel, &user) == 0) {
    *ended = false;
  } else if (StartTimeMs(created) == startTime && !HasExited(process.get())) {
    *ended = false;
    return process;
  }
  return Handle(nullptr);
}

// A wait of the system's wait threads for one object, unregistered when it
// goes; the unregistering returns once no callback of it runs or will.
class Registration {
 public:
  Registration() = default;
  ~Registration() {
    if (handle_ != nullptr) UnregisterWaitEx(handle_, INVALID_HANDLE_VALUE);
  }
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;
  // One call of `callback(context)` once `object` is signalled.
  bool Start(HANDLE object, WAITORTIMERCALLBACK callback, void* context) {
    HANDLE registered = nullptr;
    if (RegisterWaitForSingleObject(&registered, object, callback, context, INFINITE,
                                    WT_EXECUTEONLYONCE) == 0)
      return false;
    handle_ = registered;
    return true;
  }

 private:
  HANDLE handle_ = nullptr;
};

class ThreadPoolWaiter final : public ExitWaiter {
 public:
  ThreadPoolWaiter(ExitSink* sink, Wake wake) : sink_(sink), wake_(wake) {
    InitializeSRWLock(&lock_);
  }
  // The waits go first: their callbacks take the lock and the queue.
  ~ThreadPoolWaiter() override { waits_.clear(); }

  WaitStart Add(uint64_t token, uint32_t pid, double startTime) override {
    bool ended = false;
    Handle process = OpenStarted(pid, startTime, &ended);
    if (process.get() == nullptr) return ended ? WaitStart::kEnded : WaitStart::kUnsupported;
    std::unique_ptr<Wait> wait(new Wait{this, token, std::move(process), {}});
    if (!wait->registration.Start(wait->process.get(), OnSignalled, wait.get()))
      return WaitStart::kUnsupported;
    waits_[token] = std::move(wait);
    return WaitStart::kWaiting;
  }

  void Remove(uint64_t token) override { waits_.erase(token); }

  void Drain() override {
    std::vector<uint64_t> ended;
    AcquireSRWLockExclusive(&lock_);
    ended.swap(ended_);
    ReleaseSRWLockExclusive(&lock_);
    for (const uint64_t token : ended) {
      const auto found = waits_.find(token);
      // Removed after its process ended and before this drain.
      if (found == waits_.end()) continue;
      waits_.erase(found);
      sink_->OnExit(token);
    }
  }

  void Close(void (*closed)(void*), void* context) override {
    waits_.clear();
    closed(context);
  }

 private:
  // Ending a wait (destroying it) returns once no callback of it runs or will.
  struct Wait {
    ThreadPoolWaiter* owner;
    uint64_t token;
    Handle process;
    // After the process, so destroyed before it: the handle outlives its
    // registration.
    Registration registration;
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

  ExitSink* sink_;
  Wake wake_;
  SRWLOCK lock_;
  std::vector<uint64_t> ended_;  // under lock_
  std::map<uint64_t, std::unique_ptr<Wait>> waits_;
};

}  // namespace

bool ProcessEnded(uint32_t pid, double startTime) {
  bool ended = false;
  if (OpenStarted(pid, startTime, &ended).get() != nullptr) return false;
  if (ended) return true;
  // Refused to us: the table, which opens no process, still tells (unless
  // it could not be read: then the process may still run).
  int32_t error = 0;
  const ProcessTable table = CollectProcess(pid, 0, &error);
  if (error != 0) return false;
  return table.empty() || table[0].startTime != startTime;
}

std::unique_ptr<ExitWaiter> ExitWaiter::Create(uv_loop_s*, ExitSink* sink, Wake wake) {
  return std::make_unique<ThreadPoolWaiter>(sink, wake);
}

}  // namespace torv
