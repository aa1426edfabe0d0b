// Waiting for a process to end on macOS: one kqueue for every wait of the
// event loop, each process registered with EVFILT_PROC and NOTE_EXIT, and
// the kqueue's descriptor polled by the loop; no thread. A kqueue holds one
// registration per process id, so the waits of one id share it. The record
// is read after the registration: a process that ended before it (or is a
// zombie, or whose id went to another) is over at once. A registration
// belongs to the process it was made for, not to its id: when it fires, a
// wait whose process has not ended (the id was reused in between and the
// wait was added for the new holder) is registered again.
#include "exit_wait.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/event.h>
#include <uv.h>

#include <map>
#include <vector>

#include "file_descriptor.h"
#include "signal_outcome.h"
#include "system_table.h"

namespace torv {

bool ProcessEnded(uint32_t pid, double startTime) {
  if (!SignallableId(pid)) return true;
  kinfo_proc record;
  if (!ReadProcessRecord(pid, &record)) return errno == 0;
  const KinfoFields fields = ReadKinfo(RecordBytes(&record));
  return fields.pid != pid || fields.startTime != startTime || fields.zombie;
}

namespace {

class KqueueWaiter final : public ExitWaiter {
 public:
  KqueueWaiter(uv_loop_t* loop, ExitSink* sink) : sink_(sink), kq_(kqueue()) {
    if (kq_.get() < 0) return;
    fcntl(kq_.get(), F_SETFD, FD_CLOEXEC);
    poll_.data = this;
    if (uv_poll_init(loop, &poll_, kq_.get()) != 0) {
      kq_.Reset();
      return;
    }
    uv_unref(reinterpret_cast<uv_handle_t*>(&poll_));
    polling_ = uv_poll_start(&poll_, UV_READABLE, OnReadable) == 0;
  }

  WaitStart Add(uint64_t token, uint32_t pid, double startTime) override {
    if (!SignallableId(pid)) return WaitStart::kEnded;
    if (!polling_) return WaitStart::kUnsupported;
    std::vector<Wait>& waits = byPid_[pid];
    if (waits.empty()) {
      const WaitStart registered = Register(pid);
      if (registered != WaitStart::kWaiting) {
        byPid_.erase(pid);
        return registered;
      }
    }
    if (ProcessEnded(pid, startTime)) {
      if (waits.empty()) Unregister(pid);
      return WaitStart::kEnded;
    }
    waits.push_back({token, startTime});
    pids_[token] = pid;
    return WaitStart::kWaiting;
  }

  void Remove(uint64_t token) override {
    const auto found = pids_.find(token);
    if (found == pids_.end()) return;
    const uint32_t pid = found->second;
    pids_.erase(found);
    std::vector<Wait>& waits = byPid_[pid];
    for (size_t i = 0; i < waits.size(); ++i) {
      if (waits[i].token != token) continue;
      waits.erase(waits.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
    if (waits.empty()) Unregister(pid);
  }

  void Drain() override {}

  void Close(void (*closed)(void*), void* context) override {
    byPid_.clear();
    pids_.clear();
    if (kq_.get() < 0) {
      closed(context);
      return;
    }
    closed_ = closed;
    closedContext_ = context;
    uv_poll_stop(&poll_);
    uv_close(reinterpret_cast<uv_handle_t*>(&poll_), OnClosed);
  }

 private:
  struct Wait {
    uint64_t token;
    double startTime;
  };

  WaitStart Register(uint32_t pid) {
    struct kevent change;
    EV_SET(&change, pid, EVFILT_PROC, EV_ADD | EV_ONESHOT, NOTE_EXIT, 0, nullptr);
    if (kevent(kq_.get(), &change, 1, nullptr, 0, nullptr) == 0) return WaitStart::kWaiting;
    return errno == ESRCH ? WaitStart::kEnded : WaitStart::kUnsupported;
  }

  void Unregister(uint32_t pid) {
    byPid_.erase(pid);
    struct kevent change;
    EV_SET(&change, pid, EVFILT_PROC, EV_DELETE, 0, 0, nullptr);
    kevent(kq_.get(), &change, 1, nullptr, 0, nullptr);
  }

  static void OnReadable(uv_poll_t* poll, int, int) {
    static_cast<KqueueWaiter*>(poll->data)->Collect();
  }

  void Collect() {
    std::vector<uint64_t> ended;
    struct kevent events[64];
    const timespec now{0, 0};
    int count;
    do {
      count = kevent(kq_.get(), nullptr, 0, events, 64, &now);
      for (int i = 0; i < count; ++i) {
        const uint32_t pid = static_cast<uint32_t>(events[i].ident);
        const auto found = byPid_.find(pid);
        if (found == byPid_.end()) continue;
        std::vector<Wait> waits = std::move(found->second);
        byPid_.erase(found);
        std::vector<Wait> left;
        for (const Wait& wait : waits) {
          if (ProcessEnded(pid, wait.startTime)) {
            pids_.erase(wait.token);
            ended.push_back(wait.token);
          } else {
            left.push_back(wait);
          }
        }
        if (left.empty()) continue;
        if (Register(pid) == WaitStart::kWaiting) {
          byPid_[pid] = std::move(left);
        } else {
          for (const Wait& wait : left) {
            pids_.erase(wait.token);
            ended.push_back(wait.token);
          }
        }
      }
    } while (count == 64);
    for (const uint64_t token : ended) sink_->OnExit(token);
  }

  static void OnClosed(uv_handle_t* handle) {
    KqueueWaiter* self = static_cast<KqueueWaiter*>(handle->data);
    // Closed only now that the loop no longer polls it.
    self->kq_.Reset();
    self->closed_(self->closedContext_);
  }

  ExitSink* sink_;
  FileDescriptor kq_;
  uv_poll_t poll_;
  bool polling_ = false;
  std::map<uint32_t, std::vector<Wait>> byPid_;
  std::map<uint64_t, uint32_t> pids_;  // token -> pid
  void (*closed_)(void*) = nullptr;
  void* closedContext_ = nullptr;
};

}  // namespace

std::unique_ptr<ExitWaiter> ExitWaiter::Create(uv_loop_s* loop, ExitSink* sink, Wake) {
  return std::make_unique<KqueueWaiter>(loop, sink);
}

}  // namespace torv
