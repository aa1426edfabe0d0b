// The system calls of the macOS walks: the process table's records from one
// sysctl, and the names that make a cut command name whole.
#pragma once

#include <sys/sysctl.h>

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

// proc_pidpath and proc_name.
class SystemNames final : public NameSources {
 public:
  std::string ExecutablePath(uint32_t pid) override;
  std::string ProcessName(uint32_t pid) override;
};

// The table read now: empty, with errno set, where it cannot be read.
inline ProcessTable ReadSystemTable(TableDetail detail) {
  const std::vector<kinfo_proc> records = ReadProcessRecords();
  SystemNames names;
  return TableFromRecords(RecordBytes(records.data()), records.size() * sizeof(kinfo_proc), detail,
                          names);
}

}  // namespace torv
