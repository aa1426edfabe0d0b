#include "system_table.h"

#include <errno.h>
#include <libproc.h>

#include <cstddef>

namespace torv {

// kinfo.h reads the records at these offsets.
static_assert(sizeof(kinfo_proc) == kinfo::kRecordSize, "kinfo_proc");
static_assert(offsetof(kinfo_proc, kp_proc.p_starttime.tv_sec) == kinfo::kStartSecondsAt &&
                  sizeof(kinfo_proc{}.kp_proc.p_starttime.tv_sec) == 8,
              "p_starttime.tv_sec");
static_assert(offsetof(kinfo_proc, kp_proc.p_starttime.tv_usec) == kinfo::kStartMicrosAt &&
                  sizeof(kinfo_proc{}.kp_proc.p_starttime.tv_usec) == 4,
              "p_starttime.tv_usec");
static_assert(offsetof(kinfo_proc, kp_proc.p_stat) == kinfo::kStateAt, "p_stat");
static_assert(offsetof(kinfo_proc, kp_proc.p_pid) == kinfo::kPidAt, "p_pid");
static_assert(offsetof(kinfo_proc, kp_proc.p_comm) == kinfo::kCommAt &&
                  sizeof(kinfo_proc{}.kp_proc.p_comm) == kMacCommMaxLength + 1 &&
                  MAXCOMLEN == kMacCommMaxLength,
              "p_comm");
static_assert(offsetof(kinfo_proc, kp_eproc.e_ppid) == kinfo::kParentAt, "e_ppid");
static_assert(SZOMB == kinfo::kZombie, "SZOMB");

namespace {

// Rounds of asking for the size and reading, where processes start
// between the two calls faster than the slack below covers.
constexpr int kAttempts = 8;

}  // namespace

std::vector<kinfo_proc> ReadProcessRecords() {
  int mib[] = {CTL_KERN, KERN_PROC, KERN_PROC_ALL};
  std::vector<kinfo_proc> records;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    size_t size = 0;
    if (sysctl(mib, 3, nullptr, &size, nullptr, 0) != 0) break;
    // Room for the processes that start before the second call.
    records.resize(size / sizeof(kinfo_proc) * 9 / 8 + 16);
    size = records.size() * sizeof(kinfo_proc);
    if (sysctl(mib, 3, records.data(), &size, nullptr, 0) == 0) {
      records.resize(size / sizeof(kinfo_proc));
      return records;
    }
    if (errno != ENOMEM) break;
  }
  const int error = errno;
  records.clear();
  errno = error;
  return records;
}

bool ReadProcessRecord(uint32_t pid, kinfo_proc* record) {
  int mib[] = {CTL_KERN, KERN_PROC, KERN_PROC_PID, static_cast<int>(pid)};
  size_t size = sizeof *record;
  if (sysctl(mib, 4, record, &size, nullptr, 0) != 0) return false;
  // No process of that id: the call succeeds with nothing written.
  errno = 0;
  return size == sizeof *record;
}

std::string SystemNames::ExecutablePath(uint32_t pid) {
  char path[PROC_PIDPATHINFO_MAXSIZE];
  const int n = proc_pidpath(static_cast<int>(pid), path, sizeof path);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

std::string SystemNames::ProcessName(uint32_t pid) {
  // proc_name's longer name: 2 * MAXCOMLEN bytes.
  char name[2 * MAXCOMLEN + 1];
  const int n = proc_name(static_cast<int>(pid), name, sizeof name);
  return n > 0 ? std::string(name, static_cast<size_t>(n)) : std::string();
}

}  // namespace torv
