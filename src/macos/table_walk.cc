// The process table with start times and names. One sysctl yields every
// record, so one thread does the whole walk.
#include "one_call_walk.h"
#include "system_table.h"

namespace torv {

ProcessTable ReadWholeTable(TableDetail detail) { return ReadSystemTable(detail); }

}  // namespace torv
