#include "system_table.h"

#include <errno.h>
#include <libproc.h>
#include <mach/mach_time.h>
#include <sys/proc_info.h>

#include <cstddef>

#include "process_fields.h"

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
static_assert(offsetof(kinfo_proc, kp_eproc.e_pcred.p_ruid) == kinfo::kRealUidAt &&
                  sizeof(kinfo_proc{}.kp_eproc.e_pcred.p_ruid) == 4,
              "p_ruid");
static_assert(offsetof(kinfo_proc, kp_eproc.e_ppid) == kinfo::kParentAt, "e_ppid");
static_assert(sizeof(kinfo_proc{}.kp_proc.p_stat) == 1 && SIDL == kinfo::kIdle &&
                  SRUN == kinfo::kRunning && SSLEEP == kinfo::kSleeping &&
                  SSTOP == kinfo::kStopped && SZOMB == kinfo::kZombie,
              "p_stat's values");

namespace {

// Rounds of asking for the size and reading, where processes start
// between the two calls faster than the slack below covers.
constexpr int kAttempts = 8;

// macOS's own ARG_MAX, where KERN_ARGMAX does not answer.
constexpr size_t kArgumentsFallbackSize = 1u << 20;

MachTimebase ReadTimebase() {
  // hw.tbfrequency, the timer's ticks per second, first: for an x86-64
  // process on an arm64 Mac, Rosetta's mach_timebase_info answers 1/1 while
  // proc_pidinfo still counts the hardware's ticks. It is a 64-bit value;
  // a 32-bit answer lands in the low half (both arches are little-endian).
  uint64_t frequency = 0;
  size_t size = sizeof frequency;
  if (sysctlbyname("hw.tbfrequency", &frequency, &size, nullptr, 0) == 0 &&
      (size == 4 || size == 8) && frequency != 0)
    return {1000000000, frequency};
  mach_timebase_info_data_t info{};
  if (mach_timebase_info(&info) == KERN_SUCCESS) return {info.numer, info.denom};
  return {0, 0};
}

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

std::string SystemSources::ExecutablePath(uint32_t pid) {
  char path[PROC_PIDPATHINFO_MAXSIZE];
  const int n = proc_pidpath(static_cast<int>(pid), path, sizeof path);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

std::string SystemSources::WorkingDirectory(uint32_t pid) {
  proc_vnodepathinfo info;
  if (proc_pidinfo(static_cast<int>(pid), PROC_PIDVNODEPATHINFO, 0, &info, sizeof info) !=
      static_cast<int>(sizeof info))
    return std::string();
  return std::string(info.pvi_cdir.vip_path,
                     strnlen(info.pvi_cdir.vip_path, sizeof info.pvi_cdir.vip_path));
}

std::string SystemSources::ProcessName(uint32_t pid) {
  // proc_name's longer name: 2 * MAXCOMLEN bytes.
  char name[2 * MAXCOMLEN + 1];
  const int n = proc_name(static_cast<int>(pid), name, sizeof name);
  return n > 0 ? std::string(name, static_cast<size_t>(n)) : std::string();
}

std::string SystemSources::Arguments(uint32_t pid) {
  if (!arguments_) {
    int mib[] = {CTL_KERN, KERN_ARGMAX};
    int argmax = 0;
    size_t size = sizeof argmax;
    argumentsSize_ = sysctl(mib, 2, &argmax, &size, nullptr, 0) == 0 && argmax > 0
                         ? static_cast<size_t>(argmax)
                         : kArgumentsFallbackSize;
    arguments_.reset(new char[argumentsSize_]);
  }
  int mib[] = {CTL_KERN, KERN_PROCARGS2, static_cast<int>(pid)};
  size_t size = argumentsSize_;
  if (sysctl(mib, 3, arguments_.get(), &size, nullptr, 0) != 0) return std::string();
  return std::string(arguments_.get(), size);
}

bool SystemSources::Counters(uint32_t pid, TaskCounters* counters) {
  proc_taskinfo info;
  if (proc_pidinfo(static_cast<int>(pid), PROC_PIDTASKINFO, 0, &info, sizeof info) !=
      static_cast<int>(sizeof info))
    return false;
  *counters = {info.pti_resident_size, info.pti_virtual_size, info.pti_total_user,
               info.pti_total_system, static_cast<uint32_t>(info.pti_threadnum)};
  return true;
}

MachTimebase SystemSources::Timebase() {
  static const MachTimebase timebase = ReadTimebase();
  return timebase;
}

std::optional<std::string> SystemSources::UserName(uint32_t uid) { return torv::UserName(uid); }

}  // namespace torv
