// The records of macOS's process table (sysctl's struct kinfo_proc), read
// as bytes at the offsets of 64-bit macOS, the same on x86-64 and arm64, so
// that the step that makes them into entries compiles and runs on any
// system: the tests feed it recorded records. system_table.cc checks every
// offset against the system's headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform.h"

namespace torv {
namespace kinfo {

constexpr size_t kRecordSize = 648;    // sizeof(struct kinfo_proc)
constexpr size_t kStartSecondsAt = 0;  // kp_proc.p_starttime.tv_sec, int64
constexpr size_t kStartMicrosAt = 8;   // kp_proc.p_starttime.tv_usec, int32
constexpr size_t kStateAt = 36;        // kp_proc.p_stat, char
constexpr size_t kPidAt = 40;          // kp_proc.p_pid, int32
constexpr size_t kCommAt = 243;        // kp_proc.p_comm, char[MAXCOMLEN + 1]
constexpr size_t kParentAt = 560;      // kp_eproc.e_ppid, int32
constexpr char kZombie = 5;            // SZOMB

}  // namespace kinfo

// The kernel keeps at most this many bytes of a command name (MAXCOMLEN).
constexpr size_t kMacCommMaxLength = 16;

struct KinfoFields {
  uint32_t pid;
  uint32_t parentPid;
  double startTime;       // as ProcessInfo gives it
  std::string_view comm;  // into the record, up to its NUL
  bool zombie;
};

// The fields of the record at `record` (kinfo::kRecordSize bytes).
KinfoFields ReadKinfo(const unsigned char* record);

// Milliseconds since the Unix epoch, rounded down to a whole millisecond, so
// that two reads of one process's start time give the same number.
double StartTimeMs(int64_t seconds, int32_t micros);

// What makes a cut command name whole: the system's answers for a pid,
// empty where it refuses (the process has ended, or is hidden from us).
class NameSources {
 public:
  virtual std::string ExecutablePath(uint32_t pid) = 0;  // proc_pidpath
  virtual std::string ProcessName(uint32_t pid) = 0;     // proc_name
 protected:
  ~NameSources() = default;
};

// The table of `size` bytes of records (a trailing part record is ignored),
// in their order. With kFull, a name of kMacCommMaxLength bytes is made whole
// by proclist's rule (ChooseProcessName) from the executable's path, else
// from proc_name; a zombie keeps its command name (it has no executable any
// more).
ProcessTable TableFromRecords(const unsigned char* records, size_t size, TableDetail detail,
                              NameSources& names);

}  // namespace torv
