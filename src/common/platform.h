// The one interface between the code every platform shares (the add-on's
// and the Node-API module's glue, proclist) and each platform's folder
// (src/linux, src/macos, src/win). No engine types here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace torv {

// --- the add-on (process_table.cc, diagnostic_lines.cc) ----------------------

// pid, parent pid, pid, parent pid, ... in the order the system yields them.
using ProcessPairList = std::vector<uint32_t>;

// Pairs of every process of the live table; empty when the table cannot be read.
ProcessPairList CollectProcessPairs();

// Writes CreateAffinityMask's four diagnostic lines to the process's standard
// output: index, count, mask, mask, each a bare decimal number and a line feed.
// A line that cannot be written is dropped; nothing is reported.
void WriteDiagnosticLines(uint64_t index, uint64_t count, uint64_t mask);

// Names and texts: UTF-16 on Windows, the kernel's bytes on Linux and macOS.
#ifdef _WIN32
using NameChar = wchar_t;
#define TORV_TEXT(s) L##s
#define TORV_PRINTF_LIKE
#else
using NameChar = char;
#define TORV_TEXT(s) s
#define TORV_PRINTF_LIKE __attribute__((format(printf, 1, 2)))
#endif
using NameString = std::basic_string<NameChar>;

// --- the Node-API module (each platform's table_walk.cc and
// conditional_signal.cc) ---------------------------------------------------------

// What a table may carry beyond pid, parent, start time and name: each
// field is read only when asked for, in a set of these bits.
enum Field : uint32_t {
  kFieldArgv = 1u << 0,
  kFieldCommandLine = 1u << 1,
  kFieldExe = 1u << 2,
  kFieldUid = 1u << 3,
  kFieldUser = 1u << 4,
  kFieldMemory = 1u << 5,
  kFieldCpuTime = 1u << 6,
  kFieldThreads = 1u << 7,
  kFieldState = 1u << 8,
  kFieldCwd = 1u << 9,
};
using FieldSet = uint32_t;

struct ProcessInfo {
  uint32_t pid;
  uint32_t parentPid;
  // Milliseconds since the Unix epoch. Two reads of one process's start
  // time in one process give the same number: SignalIfStarted compares
  // with ==.
  double startTime;
  NameString name;  // the full name (Linux: by proclist's rule; Windows: the image name)

  // The fields asked for. `known` holds the bit of each one that was read;
  // the others could not be (another user's process, a protected one, a
  // field the platform does not have).
  FieldSet known = 0;
  std::vector<NameString> argv;
  NameString commandLine;
  NameString exe;  // the executable's full path
  NameString cwd;  // the working directory
  uint32_t uid = 0;
  NameString user;
  double rssBytes = 0;
  double virtualBytes = 0;
  double userMs = 0;  // CPU time since the process started
  double systemMs = 0;
  uint32_t threads = 0;
  NameString state;  // Linux: the stat line's letter
};

// In the order the system yields the processes.
using ProcessTable = std::vector<ProcessInfo>;

enum class TableDetail {
  kPairs,  // pid and parent pid alone; startTime 0 and name empty
  kFull,   // start times and names too
  kNames,  // names without start times (proclist's report; Linux reads less)
};

// Where a walk runs: on the calling thread alone, or on pool threads beside
// an event loop that must stay responsive, so that the walk gives way to it
// now and then (the loop's thread waits otherwise for the scheduler to take
// a core from a helper: milliseconds where the helpers fill every core).
enum class WalkThreads { kCaller, kPool };

// One walk of the live table that several threads may share, so that it
// takes less time than one thread would. Each taking part calls Help(),
// from any thread, concurrently or not; exactly one of those calls returns
// true: the one after which every entry is in place (other calls may still
// be returning, but have nothing more to add), and its thread may Take()
// the table. A walk that cannot read the table gives an empty one. Platforms
// where one system call yields the table do the whole walk in the first
// Help().
class SharedTableWalk {
 public:
  // `fields` count only with kFull.
  SharedTableWalk(TableDetail detail, WalkThreads threads, FieldSet fields = 0);
  ~SharedTableWalk();
  SharedTableWalk(const SharedTableWalk&) = delete;
  SharedTableWalk& operator=(const SharedTableWalk&) = delete;

  // How many threads are worth asking to help (at least 1): more only for
  // a table as large as the last one this process read was, and no more
  // than there are processors that nothing else runs on now.
  static unsigned Helpers();

  bool Help();
  // The table, once Help() returned true; the walk gives back what it held
  // of the system (Linux: its descriptor of /proc) here, on this thread.
  ProcessTable Take();
  // 0, or the system's code (errno, a Win32 error) of a failure that left
  // the table unread or incomplete (too few descriptors, say): Take() then
  // gives no table. A process that ends or is hidden from us meanwhile is
  // no failure. Valid after Take().
  int32_t Error() const;
  // When the table was read: SteadyMs() midway between the first Help()'s
  // start and the last one's end. Valid after Take().
  double ReadAt() const;

 private:
  struct State;  // the platform's own
  std::unique_ptr<State> state_;
};

// The table read on the calling thread alone.
inline ProcessTable CollectProcessTable(TableDetail detail, FieldSet fields = 0) {
  SharedTableWalk walk(detail, WalkThreads::kCaller, fields);
  walk.Help();
  return walk.Take();
}

// Milliseconds of a clock that only goes forward (not the time of day), as
// a table's read time.
double SteadyMs();

// The one process `pid` as the full table would list it, with `fields`:
// one entry, or none when no process has that id (a thread's id included).
// `*error` is 0, or as SharedTableWalk::Error() the system's code of a
// failure that left it unread (then none): not a process that is not there.
ProcessTable CollectProcess(uint32_t pid, FieldSet fields, int32_t* error);

enum class SignalOutcome {
  kSignalled,
  kGone,    // no process of that id started at that time: nothing was sent
  kFailed,  // the process is there but could not be signalled (see error)
};

struct SignalResult {
  SignalOutcome outcome;
  int32_t error;  // kFailed: the system's code (errno, GetLastError); else 0
};

// Sends `signal` (a number of os.constants.signals; 0 sends none and checks
// that it could be sent) to the process `pid` only when it is the one that
// started at `startTime` (as ProcessInfo gives it), and never to any other
// process that holds, or comes to hold, the same id. Pid 0 is never
// signalled.
SignalResult SignalIfStarted(uint32_t pid, double startTime, int signal);

enum class Hold {
  kStop,      // the process runs none of its code (and so starts no process)
  kContinue,  // it runs again
};

// Stops or continues the process `pid` only when it is the one that started
// at `startTime`, with SignalIfStarted's outcomes (Linux: SIGSTOP, SIGCONT;
// Windows: every thread suspended, resumed).
SignalResult HoldIfStarted(uint32_t pid, double startTime, Hold hold);

// Whether the table's ids are those that signals take: false on Linux when
// /proc is another pid namespace's (it does not show the caller under its
// own id) or cannot tell.
bool TableIdsAreOurs();

// The system's text for an error code, cut to its first line without
// trailing full stops and blanks; empty when the system has none. (proclist's
// warning line too.)
NameString SystemErrorText(int32_t code);

// --- proclist (process_table.cc, console.cc) ------------------------------------

// The step of the walk that failed.
enum class WalkStep {
  kOpenTable,   // the process table could not be opened
  kFirstEntry,  // it holds no readable entry
};

// Receives the walk of the process table with names.
class ProcessWalkSink {
 public:
  virtual void OnProcess(uint32_t pid, uint32_t parentPid, const NameChar* name) = 0;
  // `code` is the system's error code (GetLastError, errno), read right after
  // the failure.
  virtual void OnFailure(WalkStep step, int32_t code) = 0;

 protected:
  ~ProcessWalkSink() = default;
};

// Walks the table with each process's executable name. True when the first
// entry was read and the walk ran to its end; false after OnFailure.
bool WalkProcessNames(ProcessWalkSink& sink);

// A name as it may be shown to a person: on Linux every character that could
// steer a terminal becomes '?'; on Windows it is shown as it is.
NameString DisplayName(const NameChar* name);

// Formatted output to standard output in the platform's report form: bytes
// on Linux; on Windows a wide format (%s takes a wide string) whose text,
// with CR LF line ends, reaches a console as UTF-16 and anything else as
// UTF-8 (src/win/console.h). Negative, with errno set, when not written.
int PrintReport(const NameChar* format, ...) TORV_PRINTF_LIKE;

}  // namespace torv
