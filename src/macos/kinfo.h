// The records of macOS's process table (sysctl's struct kinfo_proc), read
// as bytes at the offsets of 64-bit macOS, the same on x86-64 and arm64, so
// that the step that makes them into entries compiles and runs on any
// system: the tests feed it recorded records and the system's answers for
// the other fields. system_table.cc checks every offset against the
// system's headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform.h"

namespace torv {
namespace kinfo {

constexpr size_t kRecordSize = 648;    // sizeof(struct kinfo_proc)
constexpr size_t kStartSecondsAt = 0;  // kp_proc.p_starttime.tv_sec, int64
constexpr size_t kStartMicrosAt = 8;   // kp_proc.p_starttime.tv_usec, int32
constexpr size_t kStateAt = 36;        // kp_proc.p_stat, char
constexpr size_t kPidAt = 40;          // kp_proc.p_pid, int32
constexpr size_t kCommAt = 243;        // kp_proc.p_comm, char[MAXCOMLEN + 1]
constexpr size_t kRealUidAt = 392;     // kp_eproc.e_pcred.p_ruid, uint32
constexpr size_t kParentAt = 560;      // kp_eproc.e_ppid, int32

// p_stat's values.
constexpr char kIdle = 1;  // SIDL: being created by fork
constexpr char kRunning = 2;
constexpr char kSleeping = 3;
constexpr char kStopped = 4;
constexpr char kZombie = 5;

}  // namespace kinfo

// The kernel keeps at most this many bytes of a command name (MAXCOMLEN).
constexpr size_t kMacCommMaxLength = 16;

struct KinfoFields {
  uint32_t pid;
  uint32_t parentPid;
  double startTime;       // as ProcessInfo gives it
  std::string_view comm;  // into the record, up to its NUL
  bool zombie;
  char state;    // p_stat
  uint32_t uid;  // the real uid
};

// The fields of the record at `record` (kinfo::kRecordSize bytes).
KinfoFields ReadKinfo(const unsigned char* record);

// Milliseconds since the Unix epoch, rounded down to a whole millisecond, so
// that two reads of one process's start time give the same number.
double StartTimeMs(int64_t seconds, int32_t micros);

// The state field's letter for p_stat: R, S, T, Z as ps has them, and 'I'
// for SIDL (being forked); none for a value macOS does not give. macOS
// keeps a live process at SRUN unless it is stopped: ps tells sleepers
// from the states of their threads.
std::optional<char> StateLetter(char state);

// The arguments in a KERN_PROCARGS2 buffer: argc (an int), the executable's
// path and its NUL padding, then argc NUL-terminated arguments (the
// environment follows). None where the buffer holds fewer than argc whole
// arguments, or no count. An empty first argument cannot be told from the
// padding, and is skipped with it, as ps does.
std::optional<std::vector<std::string>> ParseProcArgs(std::string_view buffer);

// How long one unit of Mach absolute time is: numer / denom nanoseconds.
struct MachTimebase {
  uint64_t numer;
  uint64_t denom;
};

// `units` of Mach absolute time in milliseconds; 0 for a timebase with a 0.
double MachTimeMs(uint64_t units, MachTimebase timebase);

// proc_pidinfo's PROC_PIDTASKINFO answer, as far as the table reads it.
struct TaskCounters {
  uint64_t residentBytes;
  uint64_t virtualBytes;
  uint64_t userTime;  // Mach absolute-time units
  uint64_t systemTime;
  uint32_t threads;
};

// The system's answers for what a record lacks, each empty or false where
// the system refuses (the process has ended, is another user's, is pid 0).
class ProcessSources {
 public:
  virtual std::string ExecutablePath(uint32_t pid) = 0;  // proc_pidpath
  // proc_pidinfo's PROC_PIDVNODEPATHINFO; empty where refused.
  virtual std::string WorkingDirectory(uint32_t pid) = 0;
  virtual std::string ProcessName(uint32_t pid) = 0;  // proc_name
  virtual std::string Arguments(uint32_t pid) = 0;    // KERN_PROCARGS2's bytes
  virtual bool Counters(uint32_t pid, TaskCounters* counters) = 0;
  virtual MachTimebase Timebase() = 0;                            // of Counters' times
  virtual std::optional<std::string> UserName(uint32_t uid) = 0;  // getpwuid_r

 protected:
  ~ProcessSources() = default;
};

// The table of `size` bytes of records (a trailing part record is ignored),
// in their order. With kFull, a name of kMacCommMaxLength bytes is made whole
// by proclist's rule (ChooseProcessName) from the executable's path, else
// from proc_name; a zombie keeps its command name (it has no executable any
// more). `fields` (only with kFull) are read as platform.h says, each only
// when asked for: uid and state from the record; a zombie's arguments, path
// and counters are not asked for (the system keeps none), and each user's
// name is asked for once.
ProcessTable TableFromRecords(const unsigned char* records, size_t size, TableDetail detail,
                              FieldSet fields, ProcessSources& sources);

}  // namespace torv
