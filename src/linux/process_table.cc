// The add-on's pairs and proclist's names from /proc: the same walk as the
// Node-API module's table (table_walk.cc), with its one rule for failures:
// a table that could not be read whole gives no processes.
#include "proc_root.h"

#include <errno.h>

#include "table_walk.h"

namespace torv {
namespace {

ProcessTable Walk(const char* procRoot, TableDetail detail, int32_t* error, bool* opened) {
  ProcTableWalk walk(procRoot, detail, SystemBootClock());
  walk.Help();
  ProcessTable table = walk.Take();
  *error = walk.Error();
  *opened = walk.Opened();
  return table;
}

}  // namespace

ProcessPairList CollectProcessPairsAt(const char* procRoot) {
  int32_t error = 0;
  bool opened = false;
  const ProcessTable table = Walk(procRoot, TableDetail::kPairs, &error, &opened);
  ProcessPairList pairs;
  pairs.reserve(2 * table.size());
  for (const ProcessInfo& p : table) {
    pairs.push_back(p.pid);
    pairs.push_back(p.parentPid);
  }
  return pairs;
}

ProcessPairList CollectProcessPairs() { return CollectProcessPairsAt("/proc"); }

bool WalkProcessNamesAt(const char* procRoot, ProcessWalkSink& sink) {
  int32_t error = 0;
  bool opened = false;
  const ProcessTable table = Walk(procRoot, TableDetail::kNames, &error, &opened);
  if (!opened) {
    sink.OnFailure(WalkStep::kOpenTable, error);
    return false;
  }
  if (table.empty()) {
    // The failure that stopped us, or for a table that is empty "no such
    // process", the nearest errno to an empty list.
    sink.OnFailure(WalkStep::kFirstEntry, error != 0 ? error : ESRCH);
    return false;
  }
  for (const ProcessInfo& p : table) sink.OnProcess(p.pid, p.parentPid, p.name.c_str());
  return true;
}

bool WalkProcessNames(ProcessWalkSink& sink) { return WalkProcessNamesAt("/proc", sink); }

}  // namespace torv
