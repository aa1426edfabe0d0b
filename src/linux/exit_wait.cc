// Waiting for a process to end on Linux: a pidfd (Linux 5.3 and later)
// becomes readable when its process has ended (a zombie included), and the
// event loop polls it, one descriptor per wait and no thread. The start time
// is read after the descriptor is open, so that the descriptor cannot name a
// later holder of the id: if the id was reused before the open, the start
// time differs and the wait is over at once. Without pidfd_open (ENOSYS; EPERM
// under a seccomp filter) the caller polls ProcessEnded instead.
#include "exit_wait.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <uv.h>

#include <map>
#include <memory>
#include <string_view>
#include <utility>

#include "file_descriptor.h"
#include "proc_files.h"
#include "proc_stat.h"
#include "signal_outcome.h"
#include "table_walk.h"

#ifndef SYS_pidfd_open
#define SYS_pidfd_open 434
#endif

namespace torv {

bool ProcessEnded(uint32_t pid, double startTime) {
  if (!SignallableId(pid)) return true;
  char stat[kStatCapacity];
  const ssize_t n = ReadOwnProcFile(pid, "stat", stat, sizeof stat);
  if (n < 0) return errno == ENOENT || errno == ESRCH;
  StatFields fields;
  if (!ParseStat(std::string_view(stat, static_cast<size_t>(n)), &fields) || !fields.hasStartTicks)
    return false;
  return fields.state == 'Z' || fields.state == 'X' ||
         StartTimeMs(fields.startTicks, SystemBootClock()) != startTime;
}

namespace {

class PidfdWaiter final : public ExitWaiter {
 public:
  PidfdWaiter(uv_loop_t* loop, ExitSink* sink) : loop_(loop), sink_(sink) {}

  WaitStart Add(uint64_t token, uint32_t pid, double startTime) override {
    if (!SignallableId(pid)) return WaitStart::kEnded;
    FileDescriptor fd(static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0)));
    if (fd.get() < 0) {
      // EINVAL or ENOENT (kernels differ): the id names a thread now.
      if (errno == ESRCH || errno == EINVAL || errno == ENOENT) return WaitStart::kEnded;
      // ENOSYS, EPERM; too few descriptors too: polling needs none.
      return WaitStart::kUnsupported;
    }
    if (ProcessEnded(pid, startTime)) return WaitStart::kEnded;
    std::unique_ptr<Wait> owned(new Wait{{}, this, token, std::move(fd)});
    // A failed init leaves the loop without the handle: nothing to close.
    if (uv_poll_init(loop_, &owned->poll, owned->fd.get()) != 0) return WaitStart::kUnsupported;
    // From here the handle's close callback frees the wait.
    Wait* wait = owned.release();
    uv_unref(reinterpret_cast<uv_handle_t*>(&wait->poll));
    if (uv_poll_start(&wait->poll, UV_READABLE, OnReadable) != 0) {
      Release(wait);
      return WaitStart::kUnsupported;
    }
    waits_[token] = wait;
    return WaitStart::kWaiting;
  }

  void Remove(uint64_t token) override {
    const auto found = waits_.find(token);
    if (found == waits_.end()) return;
    Wait* wait = found->second;
    waits_.erase(found);
    Release(wait);
  }

  void Drain() override {}

  void Close(void (*closed)(void*), void* context) override {
    for (const auto& entry : waits_) Release(entry.second);
    waits_.clear();
    if (closing_ == 0) {
      closed(context);
      return;
    }
    closed_ = closed;
    closedContext_ = context;
  }

 private:
  struct Wait {
    uv_poll_t poll;  // first: the handle's address is the wait's
    PidfdWaiter* owner;
    uint64_t token;
    FileDescriptor fd;  // open until the loop has let go of the handle
  };

  static void OnReadable(uv_poll_t* poll, int, int) {
    // Readable, or an error of the descriptor, which names an ended
    // process as well as a live one: the end is checked by the poll alone.
    Wait* wait = reinterpret_cast<Wait*>(poll);
    PidfdWaiter* owner = wait->owner;
    const uint64_t token = wait->token;
    owner->waits_.erase(token);
    owner->Release(wait);
    owner->sink_->OnExit(token);
  }

  // The wait, and its descriptor with it, is freed once the loop has let go
  // of the handle.
  void Release(Wait* wait) {
    uv_poll_stop(&wait->poll);
    ++closing_;
    uv_close(reinterpret_cast<uv_handle_t*>(&wait->poll), OnClosed);
  }

  static void OnClosed(uv_handle_t* handle) {
    Wait* wait = reinterpret_cast<Wait*>(handle);
    PidfdWaiter* owner = wait->owner;
    delete wait;
    if (--owner->closing_ == 0 && owner->closed_ != nullptr) owner->closed_(owner->closedContext_);
  }

  uv_loop_t* loop_;
  ExitSink* sink_;
  std::map<uint64_t, Wait*> waits_;
  size_t closing_ = 0;  // handles whose close has not completed
  void (*closed_)(void*) = nullptr;
  void* closedContext_ = nullptr;
};

}  // namespace

std::unique_ptr<ExitWaiter> ExitWaiter::Create(uv_loop_s* loop, ExitSink* sink, Wake) {
  return std::make_unique<PidfdWaiter>(loop, sink);
}

}  // namespace torv
