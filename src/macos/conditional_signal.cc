// A signal sent only to the process that started at a given time: its
// record is read again (sysctl KERN_PROC_PID), and when its start time is
// the one given, kill() follows. macOS has no descriptor that names one
// process for good, so a window remains: if the process ends right after
// the check and its id is given to a new process before kill() runs, the
// new process gets the signal. macOS hands out ids in rising order and
// reuses one only after the counter has wrapped around (99999), so that
// takes a whole cycle of ids within microseconds.
#include <errno.h>
#include <signal.h>

#include "platform.h"
#include "signal_outcome.h"
#include "system_table.h"

namespace torv {
namespace {

constexpr SignalResult kGone{SignalOutcome::kGone, 0};

SignalResult Failed(int error) { return {SignalOutcome::kFailed, error}; }

}  // namespace

SignalResult SignalIfStarted(uint32_t pid, double startTime, int signal) {
  if (!SignallableId(pid)) return kGone;
  kinfo_proc record;
  if (!ReadProcessRecord(pid, &record)) return errno == 0 ? kGone : Failed(errno);
  const KinfoFields fields = ReadKinfo(RecordBytes(&record));
  // A zombie has ended: a signal would reach nobody.
  if (fields.pid != pid || fields.startTime != startTime || fields.zombie) return kGone;
  return SignalCallOutcome(kill(static_cast<pid_t>(pid), signal));
}

SignalResult HoldIfStarted(uint32_t pid, double startTime, Hold hold) {
  return SignalIfStarted(pid, startTime, hold == Hold::kStop ? SIGSTOP : SIGCONT);
}

bool TableIdsAreOurs() { return true; }

}  // namespace torv
