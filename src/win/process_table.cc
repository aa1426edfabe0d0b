// The process table from the Tool Help snapshot, in the order it yields the
// entries. The add-on reads the 8-bit records (ids only); proclist reads the
// 16-bit ones for the executable names.
#include "platform.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <tlhelp32.h>

namespace torv {
namespace {

#ifdef _WIN64
static_assert(sizeof(PROCESSENTRY32) == 304, "8-bit entry record of x86-64");
static_assert(sizeof(PROCESSENTRY32W) == 568, "16-bit entry record of x86-64");
#endif

// A snapshot of all processes, closed on every path once it was taken.
class Snapshot {
 public:
  Snapshot() : handle_(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0)) {}
  ~Snapshot() {
    if (valid()) CloseHandle(handle_);
  }
  Snapshot(const Snapshot&) = delete;
  Snapshot& operator=(const Snapshot&) = delete;
  // Only INVALID_HANDLE_VALUE means failure: the service never answers null.
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace

ProcessPairList CollectProcessPairs() {
  ProcessPairList pairs;
  const Snapshot snapshot;
  if (!snapshot.valid()) return pairs;
  PROCESSENTRY32 entry;
  entry.dwSize = sizeof entry;
  if (!Process32First(snapshot.get(), &entry)) return pairs;
  // The end of the list and any other failure both end the walk.
  do {
    pairs.push_back(entry.th32ProcessID);
    pairs.push_back(entry.th32ParentProcessID);
  } while (Process32Next(snapshot.get(), &entry));
  return pairs;
}

bool WalkProcessNames(ProcessWalkSink& sink) {
  const Snapshot snapshot;
  if (!snapshot.valid()) {
    const DWORD code = GetLastError();
    sink.OnFailure(WalkStep::kOpenTable, static_cast<int32_t>(code));
    return false;
  }
  PROCESSENTRY32W entry;
  entry.dwSize = sizeof entry;
  if (!Process32FirstW(snapshot.get(), &entry)) {
    // Read before anything else can change it; the sink runs while the
    // snapshot is still open.
    const DWORD code = GetLastError();
    sink.OnFailure(WalkStep::kFirstEntry, static_cast<int32_t>(code));
    return false;
  }
  do {
    sink.OnProcess(entry.th32ProcessID, entry.th32ParentProcessID, entry.szExeFile);
  } while (Process32NextW(snapshot.get(), &entry));
  return true;
}

}  // namespace torv
