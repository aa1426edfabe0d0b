// The process table from /proc: one entry per process (thread-group leader),
// in the order the directory yields them.
#include "platform.h"

#include <errno.h>

#include <string>
#include <string_view>

#include "proc_files.h"
#include "proc_root.h"
#include "proc_stat.h"

namespace torv {
namespace {

struct WalkEnd {
  bool opened;  // false: the root itself could not be opened
  // errno of that failure, of a readdir that failed, or else of the last stat
  // that failed for another reason than its process (EMFILE, ENOMEM); or 0.
  int error;
};

// Calls visit(pidName, pid, stat fields, procFd) for each process whose stat
// could be read. Neither walk here needs the start time: it is not parsed.
template <class Visit>
WalkEnd ForEachProcess(const char* procRoot, Visit&& visit) {
  const Directory dir(opendir(procRoot));
  if (dir.get() == nullptr) return {false, errno};
  const int procFd = dirfd(dir.get());
  char stat[kStatCapacity];
  int lastFailure = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (entry == nullptr) return {true, errno != 0 ? errno : lastFailure};
    if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) continue;
    uint32_t pid;
    if (!ParsePidName(entry->d_name, &pid)) continue;
    const ssize_t n = ReadProcFile(procFd, entry->d_name, "stat", stat, sizeof stat);
    if (n < 0 && !ProcessUnlisted(errno)) lastFailure = errno;
    StatFields fields;
    if (n <= 0 ||
        !ParseStat(std::string_view(stat, static_cast<size_t>(n)), &fields, StatExtent::kParent))
      continue;
    visit(entry->d_name, pid, fields, procFd);
  }
}

}  // namespace

ProcessPairList CollectProcessPairsAt(const char* procRoot) {
  ProcessPairList pairs;
  ForEachProcess(procRoot, [&pairs](const char*, uint32_t pid, const StatFields& fields, int) {
    pairs.push_back(pid);
    pairs.push_back(fields.parentPid);
  });
  return pairs;
}

ProcessPairList CollectProcessPairs() { return CollectProcessPairsAt("/proc"); }

bool WalkProcessNamesAt(const char* procRoot, ProcessWalkSink& sink) {
  bool any = false;
  const WalkEnd end = ForEachProcess(
      procRoot, [&](const char* pidName, uint32_t pid, const StatFields& fields, int procFd) {
        any = true;
        const std::string name = FullProcessName(procFd, pidName, fields.comm);
        sink.OnProcess(pid, fields.parentPid, name.c_str());
      });
  if (!end.opened) {
    sink.OnFailure(WalkStep::kOpenTable, end.error);
    return false;
  }
  if (!any) {
    // No readable entry: the failure that stopped us, or for a table that
    // is empty "no such process", the nearest errno to an empty list.
    const int code = end.error != 0 ? end.error : ESRCH;
    sink.OnFailure(WalkStep::kFirstEntry, code);
    return false;
  }
  return true;
}

bool WalkProcessNames(ProcessWalkSink& sink) { return WalkProcessNamesAt("/proc", sink); }

}  // namespace torv
