// A signal sent only to the process that started at a given time.
//
// With a pidfd (Linux 5.3 and later) there is no window: the descriptor is
// opened first and names one process for good, the start time read after
// it belongs to that process or to a later holder of the id (then it
// differs, or the process has ended and its pidfd refuses the signal), and
// the signal goes through the descriptor. Without pidfd_open (ENOSYS; or
// EPERM, which it only gives where a seccomp filter refuses it) the signal
// goes by kill() right after the start-time check: if the process ends in
// that moment and its id is given to a new process before kill() runs, the
// new process gets the signal. Linux hands out ids in rising order and
// reuses one only after the counter has wrapped around pid_max, so that
// takes a whole cycle of ids within microseconds.
#include "conditional_signal.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <string_view>

#include "proc_files.h"
#include "proc_stat.h"
#include "signal_outcome.h"
#include "table_walk.h"

// The numbers are the same on every architecture (Linux 5.1 and 5.3); older
// C library headers do not name them.
#ifndef SYS_pidfd_send_signal
#define SYS_pidfd_send_signal 424
#endif
#ifndef SYS_pidfd_open
#define SYS_pidfd_open 434
#endif

namespace torv {
namespace {

constexpr SignalResult kGone{SignalOutcome::kGone, 0};

SignalResult Failed(int error) { return {SignalOutcome::kFailed, error}; }

// PF_KTHREAD of linux/sched.h: a kernel thread, which takes no signal.
constexpr uint64_t kKernelThread = 0x00200000;

// Whether `pid` is still the process that started at `startTime` and can
// take a signal: kGone when it is not, has ended (a zombie, whose signal
// would reach nobody) or is a kernel thread, kFailed when its stat cannot
// be read for another reason, kSignalled (as "yes") when it is.
SignalResult CheckStart(uint32_t pid, double startTime) {
  char stat[kStatCapacity];
  const ssize_t n = ReadOwnProcFile(pid, "stat", stat, sizeof stat);
  if (n < 0) return errno == ENOENT || errno == ESRCH ? kGone : Failed(errno);
  StatFields fields;
  if (!ParseStat(std::string_view(stat, static_cast<size_t>(n)), &fields, StatExtent::kFlags) ||
      !fields.hasStartTicks || StartTimeMs(fields.startTicks, SystemBootClock()) != startTime)
    return kGone;
  if (fields.state == 'Z' || fields.state == 'X' || !fields.hasFlags ||
      (fields.flags & kKernelThread) != 0)
    return kGone;
  return {SignalOutcome::kSignalled, 0};
}

}  // namespace

SignalResult SignalIfStartedWith(uint32_t pid, double startTime, int signal, PidfdUse use) {
  if (!SignallableId(pid)) return kGone;
  int pidfd = -1;
  if (use == PidfdUse::kWhereAvailable) {
    pidfd = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    // EINVAL or ENOENT (kernels differ): the id now names a thread of
    // another process.
    if (pidfd < 0 && (errno == ESRCH || errno == EINVAL || errno == ENOENT)) return kGone;
    if (pidfd < 0 && errno != ENOSYS && errno != EPERM) return Failed(errno);
  }
  const FileDescriptor owned(pidfd);
  const SignalResult check = CheckStart(pid, startTime);
  if (check.outcome != SignalOutcome::kSignalled) return check;
  if (owned.get() >= 0)
    return SignalCallOutcome(syscall(SYS_pidfd_send_signal, owned.get(), signal, nullptr, 0));
  return SignalCallOutcome(kill(static_cast<pid_t>(pid), signal));
}

SignalResult SignalIfStarted(uint32_t pid, double startTime, int signal) {
  return SignalIfStartedWith(pid, startTime, signal, PidfdUse::kWhereAvailable);
}

SignalResult HoldIfStarted(uint32_t pid, double startTime, Hold hold) {
  return SignalIfStarted(pid, startTime, hold == Hold::kStop ? SIGSTOP : SIGCONT);
}

}  // namespace torv
