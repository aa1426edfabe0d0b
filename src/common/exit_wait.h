// Waiting for any process to end, not only a child: the interface between
// the Node-API glue (src/napi/wait.cc) and each platform's waiter
// (src/linux, src/macos, src/win: exit_wait.cc). No Node-API types here.
//
// A process is named by its id and its start time as the table gives it;
// it has ended when no process has that id, when the one that has it
// started at another time (the id was reused), or when it is a zombie.
#pragma once

#include <cstdint>
#include <memory>

struct uv_loop_s;

namespace torv {

// Whether the process `pid` that started at `startTime` has ended. One read
// of the system's record of that process; what cannot be read (another
// user's process where the system hides it) counts as there.
bool ProcessEnded(uint32_t pid, double startTime);

// What the waiter reports, on the event loop's thread.
class ExitSink {
 public:
  // The process of the wait `token` has ended; the wait is over (it is not
  // to be removed).
  virtual void OnExit(uint64_t token) = 0;

 protected:
  ~ExitSink() = default;
};

enum class WaitStart {
  kWaiting,      // OnExit(token) follows once the process has ended
  kEnded,        // it has ended already: nothing follows
  kUnsupported,  // the system gives no way to wait for it here (Linux before
                 // 5.3 or under a seccomp filter; a process that Windows
                 // does not let us open): the caller polls ProcessEnded
};

// Every wait of one event loop. The waiter adds no thread per wait; its
// handles of the loop hold no reference on it (the glue keeps the loop
// alive while any wait is pending).
class ExitWaiter {
 public:
  // `wake` is called from another thread (Windows' wait threads), after
  // which the glue calls Drain() on the loop's thread; platforms whose
  // waits the loop polls never call it.
  struct Wake {
    void (*call)(void* context);
    void* context;
  };
  static std::unique_ptr<ExitWaiter> Create(uv_loop_s* loop, ExitSink* sink, Wake wake);
  virtual ~ExitWaiter() = default;

  virtual WaitStart Add(uint64_t token, uint32_t pid, double startTime) = 0;
  // Ends a wait that is still pending (no OnExit follows).
  virtual void Remove(uint64_t token) = 0;
  // Reports the waits that ended since the last wake.
  virtual void Drain() = 0;
  // Ends every wait and gives back the loop's handles; `closed(context)` is
  // called once the loop has let go of all of them (maybe at once). The
  // waiter may then be destroyed.
  virtual void Close(void (*closed)(void* context), void* context) = 0;
};

}  // namespace torv
