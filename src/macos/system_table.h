// The system calls of the macOS walks: the process table's records from one
// sysctl, and per process what the records lack.
#pragma once

#include <sys/sysctl.h>

#include <memory>
#include <vector>

#include "kinfo.h"

namespace torv {

// The records of every process, or none with errno set where the table
// cannot be read.
std::vector<kinfo_proc> ReadProcessRecords();

// The record of `pid`: true when there is one, false with errno 0 when no
// process holds that id, or with the system's errno.
bool ReadProcessRecord(uint32_t pid, kinfo_proc* record);

inline const unsigned char* RecordBytes(const kinfo_proc* records) {
  return reinterpret_cast<const unsigned char*>(records);
}

// proc_pidpath, proc_name, sysctl's KERN_PROCARGS2, proc_pidinfo's
// PROC_PIDTASKINFO, getpwuid_r. One per walk: it keeps the arguments'
// buffer between processes.
class SystemSources final : public ProcessSources {
 public:
  std::string ExecutablePath(uint32_t pid) override;
  std::string WorkingDirectory(uint32_t pid) override;
  std::string ProcessName(uint32_t pid) override;
  std::string Arguments(uint32_t pid) override;
  bool Counters(uint32_t pid, TaskCounters* counters) override;
  MachTimebase Timebase() override;
  std::optional<std::string> UserName(uint32_t uid) override;

 private:
  std::unique_ptr<char[]> arguments_;  // KERN_ARGMAX bytes, once asked for
  size_t argumentsSize_ = 0;
};

// The table read now: empty, with errno set, where it cannot be read.
inline ProcessTable ReadSystemTable(TableDetail detail, FieldSet fields = 0) {
  const std::vector<kinfo_proc> records = ReadProcessRecords();
  SystemSources sources;
  return TableFromRecords(RecordBytes(records.data()), records.size() * sizeof(kinfo_proc), detail,
                          fields, sources);
}

}  // namespace torv
