// The process table with start times and names. One sysctl yields every
// record, so one thread does the whole walk; the fields beyond the record
// are asked for per process (kinfo.h).
#include <errno.h>

#include "one_call_walk.h"
#include "system_table.h"

namespace torv {

ProcessTable ReadWholeTable(TableDetail detail, FieldSet fields, int32_t* error) {
  errno = 0;
  ProcessTable table = ReadSystemTable(detail, fields);
  // No record at all is the table's own failure (our own process is in any
  // table): an error, not an empty table.
  if (table.empty()) *error = errno != 0 ? errno : ESRCH;
  return table;
}

ProcessTable CollectProcess(uint32_t pid, FieldSet fields, int32_t* error) {
  // Its own record: the fields of no other process are read.
  kinfo_proc record;
  if (!ReadProcessRecord(pid, &record)) {
    // errno is 0 where no process has that id.
    *error = errno;
    return ProcessTable();
  }
  *error = 0;
  SystemSources sources;
  ProcessTable one =
      TableFromRecords(RecordBytes(&record), sizeof record, TableDetail::kFull, fields, sources);
  if (one.size() != 1 || one.front().pid != pid) one.clear();
  return one;
}

}  // namespace torv
