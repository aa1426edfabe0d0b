// The Windows platform layer against the live Tool Help service and the
// system's error texts, and the table module's side of it (the table walk and
// the conditional termination), run under Wine by tools/windows/check.js. One
// line per check (check_report.h); exit status 0 when all hold.
//   process_table_win_test.exe           the checks
//   process_table_win_test.exe --sleep   waits a minute (the checks' target)
#include <windows.h>
// After windows.h, whose types they use.
#include <psapi.h>
#include <tlhelp32.h>

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "check_report.h"
#include "console.h"
#include "platform.h"
#include "start_time.h"

namespace {

// Shared by the Check functions below, which add to its tallies; main ends with report.End(), so
// one failed check anywhere makes the exit status 1. A copy run with --sleep returns before it
// prints anything here.
torv_test::Report report;

// The name is held as a string of its own, so an entry stays valid after the OnProcess call that
// delivered the pointer has returned.
struct Entry {
  uint32_t pid;
  uint32_t parentPid;
  std::wstring name;
};

struct Walk final : torv::ProcessWalkSink {
  std::vector<Entry> entries;
  int failures = 0;

  void OnProcess(uint32_t pid, uint32_t parentPid, const wchar_t* name) override {
    entries.push_back({pid, parentPid, name});
  }
  // A failure is counted, its step and code dropped: CheckSnapshots asks for a count of zero and
  // prints the number when it is not.
  void OnFailure(torv::WalkStep, int32_t) override { ++failures; }
};

// The pids of `pairs` that `walk` also lists, in the order of `pairs`.
std::vector<uint32_t> CommonOrder(const std::vector<uint32_t>& pairs,
                                  const std::map<uint32_t, uint32_t>& walkParents) {
  // The list is flat, pid then parent, hence the steps of two. With pairs {4, 0, 8, 4, 12, 8} and
  // a walk that knows 4 and 12, the result is {4, 12}. Testing i + 1 < size() rather than i <
  // size() - 1 keeps an empty list from wrapping round to a huge unsigned bound.
  std::vector<uint32_t> order;
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
    if (walkParents.count(pairs[i]) != 0) order.push_back(pairs[i]);
  }
  return order;
}

// The two lists come from separate snapshots, and processes may start or end between them. The
// comparisons of parents and of order therefore look at pids found in both and pass over the rest.
void CheckSnapshots() {
  const uint32_t self = GetCurrentProcessId();
  const torv::ProcessPairList pairs = torv::CollectProcessPairs();
  Walk walk;
  const bool walked = torv::WalkProcessNames(walk);

  report.Check(!pairs.empty() && pairs.size() % 2 == 0,
               "CollectProcessPairs: a non-empty list of pairs", "%u values",
               static_cast<unsigned>(pairs.size()));
  report.Check(walked && walk.failures == 0, "WalkProcessNames: runs to its end without a warning",
               "returned %d after %d failures", walked ? 1 : 0, walk.failures);
  report.Check(walk.entries.size() >= 2, "WalkProcessNames: this process and Wine's own services",
               "%u entries", static_cast<unsigned>(walk.entries.size()));

  bool selfInPairs = false;
  // Even positions hold pids and odd ones parents, so this process showing up merely as some other
  // process's parent does not count.
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) selfInPairs |= pairs[i] == self;
  report.Check(selfInPairs, "CollectProcessPairs: lists this process", "pid %u",
               static_cast<unsigned>(self));

  std::map<uint32_t, uint32_t> walkParents;
  bool selfNamed = false;
  for (const Entry& e : walk.entries) {
    walkParents[e.pid] = e.parentPid;
    // selfNamed stays false when this pid is missing from the walk, so the check below covers both
    // being listed and being listed under the right name.
    if (e.pid == self) selfNamed = e.name == L"process_table_win_test.exe";
  }
  report.Check(selfNamed, "WalkProcessNames: this process under its executable's file name");

  // Two snapshots taken back to back: a process listed by both has one parent.
  bool sameParents = true;
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
    const auto it = walkParents.find(pairs[i]);
    // A pid that the walk does not have is skipped. Two lists with nothing in common would pass,
    // but the checks above already require this process in both.
    if (it != walkParents.end() && it->second != pairs[i + 1]) sameParents = false;
  }
  report.Check(sameParents, "both walks give each process the same parent");

  // Both keep the service's order: nothing is sorted.
  std::vector<uint32_t> walkPairs;
  // Flattens the walk into the same pid, parent layout as pairs, so that CommonOrder can read
  // either list.
  for (const Entry& e : walk.entries) walkPairs.push_back(e.pid), walkPairs.push_back(e.parentPid);
  std::map<uint32_t, uint32_t> pairParents;
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) pairParents[pairs[i]] = pairs[i + 1];
  // Each list is filtered by the other's pids before the comparison. If one has 4, 8, 12 and the
  // other 4, 12, 16, both reduce to 4, 12; a difference that remains is one of order, not of
  // membership.
  report.Check(CommonOrder(pairs, walkParents) == CommonOrder(walkPairs, pairParents),
               "both walks list the processes in the service's order");
}

void CheckErrorTexts() {
  const std::wstring notFound = torv::SystemErrorText(ERROR_FILE_NOT_FOUND);
  // The wording is compared exactly, so this check depends on the message texts and language of
  // the system it runs on. The next one asks for the form alone.
  report.Check(notFound == L"File not found",
               "SystemErrorText(2): the system's text, without full stop or line break",
               "got \"%ls\"", notFound.c_str());
  const std::wstring denied = torv::SystemErrorText(ERROR_ACCESS_DENIED);
  // The test for an empty string has to come first, since back() on one is undefined. Requiring a
  // last character above the space rules out trailing blanks, tabs and control characters
  // together.
  report.Check(!denied.empty() && denied.back() != L'.' && denied.back() > L' ' &&
                   denied.find_first_of(L"\r\n") == std::wstring::npos,
               "SystemErrorText(5): one clean line", "got \"%ls\"", denied.c_str());
  // A code of the customer range has no system text.
  const std::wstring none = torv::SystemErrorText(0x20001234);
  report.Check(none.empty(), "SystemErrorText: empty for a code without text", "got \"%ls\"",
               none.c_str());
  report.Check(torv::DisplayName(L"a b (c).exe") == L"a b (c).exe",
               "DisplayName: the name as it is");
}

// proclist's text on its way out: CR LF line ends, and '?' for each UTF-16
// unit that is not part of a character.
void CheckReportText() {
  // One input with its two expected outputs: the console form stays UTF-16, the byte form is
  // UTF-8.
  struct Case {
    const char* what;
    std::wstring text;
    std::wstring console;  // ReportText
    std::string bytes;     // ReportBytes
  };
  // wchar_t is 16 bits here, so a character above U+FFFF takes two units: D83D DE00 is 0x10000 +
  // (0x3D << 10) + 0x200 = U+1F600, in UTF-8 F0 9F 98 80. The literal with the lone low surrogate
  // is split in two because a hex escape takes in as many hex digits as follow, and the letter b
  // is one. In the reversed pair neither unit belongs to a character, so it gives two question
  // marks.
  const Case cases[] = {
      {"line feeds", L"\n\nPROCESS NAME:  a b (c).exe\n", L"\r\n\r\nPROCESS NAME:  a b (c).exe\r\n",
       "\r\n\r\nPROCESS NAME:  a b (c).exe\r\n"},
      {"Cyrillic and CJK letters", L"\x043f\x0440\x043e\x0446-\x8fdb\x7a0b.exe",
       L"\x043f\x0440\x043e\x0446-\x8fdb\x7a0b.exe", u8"\u043f\u0440\u043e\u0446-\u8fdb\u7a0b.exe"},
      {"a surrogate pair", L"\xd83d\xde00", L"\xd83d\xde00", "\xf0\x9f\x98\x80"},
      {"a lone high surrogate at the end", L"a\xd800", L"a?", "a?"},
      {"a lone low surrogate",
       L"\xdc00"
       L"b",
       L"?b", "?b"},
      {"a high surrogate before a pair", L"\xd800\xd83d\xde00", L"?\xd83d\xde00",
       "?\xf0\x9f\x98\x80"},
      {"a pair the wrong way round", L"\xde00\xd83d\n", L"??\r\n", "??\r\n"},
      {"nothing", L"", L"", ""},
  };
  for (const Case& c : cases) {
    // The length is passed along with the data, so the empty case hands over a count of 0. The
    // detail of a failure gives sizes, not text: the surrogate pair should come to 2 units and 4
    // bytes.
    const std::wstring console = torv::ReportText(c.text.data(), c.text.size());
    const std::string bytes = torv::ReportBytes(c.text.data(), c.text.size());
    const std::string name = std::string("ReportText and ReportBytes: ") + c.what;
    report.Check(console == c.console && bytes == c.bytes, name.c_str(), "got %u units, %u bytes",
                 static_cast<unsigned>(console.size()), static_cast<unsigned>(bytes.size()));
  }
}

// Gives -1 when the times cannot be read, which no running process has as its start. The handle
// stays the caller's to close. GetProcessTimes fills four values and needs a place for each,
// though one is used.
double CreationTimeMs(HANDLE process) {
  FILETIME created;
  FILETIME exited;
  FILETIME kernel;
  FILETIME user;
  if (GetProcessTimes(process, &created, &exited, &kernel, &user) == 0) return -1;
  return torv::StartTimeMs(created);
}

// The table against a Tool Help walk taken right after it: every process
// that both list has the same parent and name.
void CheckTable() {
  const uint32_t self = GetCurrentProcessId();
  const torv::ProcessTable table = torv::CollectProcessTable(torv::TableDetail::kFull);
  Walk walk;
  torv::WalkProcessNames(walk);
  std::map<uint32_t, const Entry*> walked;
  // The map borrows pointers into walk.entries, which must not grow or change from here on, or
  // they would dangle.
  for (const Entry& e : walk.entries) walked[e.pid] = &e;

  // Points into table, which lives to the end of this function; null means that this process was
  // not listed.
  const torv::ProcessInfo* own = nullptr;
  size_t compared = 0;
  size_t differing = 0;
  size_t timed = 0;
  for (const torv::ProcessInfo& p : table) {
    if (p.pid == self) own = &p;
    // The idle process (pid 0, not listed under Wine) has no creation time.
    if (p.startTime > 0 || p.pid == 0) ++timed;
    const auto it = walked.find(p.pid);
    // The idle process has no image name; Tool Help names it itself.
    if (it == walked.end() || p.pid == 0) continue;
    // Counted so that the check below can ask for at least two comparisons; with no pids in
    // common, zero differences would prove nothing.
    ++compared;
    if (it->second->parentPid != p.parentPid || it->second->name != p.name) ++differing;
  }
  report.Check(table.size() >= 2, "table: this process and Wine's own services", "%u processes",
               static_cast<unsigned>(table.size()));
  report.Check(compared >= 2 && differing == 0,
               "table: each process that Tool Help lists too has its parent and image name there",
               "%u of %u differ", static_cast<unsigned>(differing),
               static_cast<unsigned>(compared));
  report.Check(timed == table.size(), "table: every process has a creation time (but the idle one)",
               "%u of %u", static_cast<unsigned>(timed), static_cast<unsigned>(table.size()));
  report.Check(own != nullptr && own->name == L"process_table_win_test.exe",
               "table: this process under its executable's file name");
  if (own != nullptr) {
    // Exact equality of doubles is sound here: the values are whole milliseconds of about 1.7e12,
    // far below 2^53, where doubles stop holding every integer.
    report.Check(own->startTime == CreationTimeMs(GetCurrentProcess()),
                 "table: this process's start time is GetProcessTimes' creation time in ms",
                 "%.0f against %.0f", own->startTime, CreationTimeMs(GetCurrentProcess()));
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const double nowMs = torv::StartTimeMs(now);
    // The upper bound also limits the run itself: what main calls before this point has to finish
    // within 60 seconds of the program's start.
    report.Check(own->startTime <= nowMs && nowMs - own->startTime < 60000,
                 "table: this process started within the last minute, in ms since 1970",
                 "%.0f, now %.0f", own->startTime, nowMs);
  }

  const torv::ProcessTable pairs = torv::CollectProcessTable(torv::TableDetail::kPairs);
  // Starting from "not empty" makes an empty table fail, where a plain true would let the loop
  // pass without looking at a row.
  bool bare = !pairs.empty();
  for (const torv::ProcessInfo& p : pairs) bare = bare && p.startTime == 0 && p.name.empty();
  report.Check(bare, "table of pairs: no start times, no names");

  torv::SharedTableWalk shared(torv::TableDetail::kFull, torv::WalkThreads::kPool);
  // The first call does the whole walk and returns true; the second finds nothing left to do and
  // returns false. Take() comes after both, as the last operand of the check, so it runs only if
  // the others hold.
  const bool first = shared.Help();
  const bool second = shared.Help();
  report.Check(torv::SharedTableWalk::Helpers() == 1 && first && !second && !shared.Take().empty(),
               "shared walk: one helper, whose first Help() reads the whole table");

  // File times count units of 100 ns, 10000 to the millisecond. 19999 units after the epoch are
  // 1.9999 ms and give 1; one unit before it is -0.0001 ms and gives -1, where a cast that cuts
  // toward zero would give 0. A time of 0 is taken as missing rather than as a date centuries
  // before 1970.
  report.Check(torv::StartTimeMs(torv::kUnixEpochFileTime) == 0 &&
                   torv::StartTimeMs(torv::kUnixEpochFileTime + 19999) == 1 &&
                   torv::StartTimeMs(torv::kUnixEpochFileTime - 1) == -1 &&
                   torv::StartTimeMs(0) == 0,
               "StartTimeMs: whole milliseconds, rounded down; 0 for no time");
}

// One process as the APIs for one process give it.
struct Single {
  DWORD threads = 0;                  // Tool Help
  // The -1 stands for "not read", since 0 is a proper reading for times and memory.
  double userMs = -1, systemMs = -1;  // GetProcessTimes
  double rssBytes = -1;               // GetProcessMemoryInfo
  std::wstring path;                  // QueryFullProcessImageNameW
};

// Works in two passes: the snapshot gives the pids and thread counts, then each pid is opened for
// the rest. An id may pass to another process in between; CheckFields guards against that with the
// start times. A failed snapshot gives an empty map, and the counts there then fall short of their
// minimum of two.
std::map<uint32_t, Single> ReadSingles() {
  std::map<uint32_t, Single> singles;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return singles;
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the size is set beforehand.
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    singles[entry.th32ProcessID].threads = entry.cntThreads;
  CloseHandle(snapshot);
  for (auto& [pid, single] : singles) {
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    // A process that has ended or may not be opened keeps its thread count and the defaults for
    // the other values.
    if (process == nullptr) continue;
    FILETIME created, exited, kernel, user;
    // These are durations, so the epoch shift of StartTimeMs would be wrong for them. The high
    // half is widened before the shift, as moving a 32-bit value by 32 is undefined. 500000 units
    // of 100 ns give 50 ms, and fractions are kept.
    const auto ms = [](const FILETIME& t) {
      return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) |
                                 t.dwLowDateTime) /
             1e4;
    };
    if (GetProcessTimes(process, &created, &exited, &kernel, &user))
      single.userMs = ms(user), single.systemMs = ms(kernel);
    PROCESS_MEMORY_COUNTERS memory{};
    if (GetProcessMemoryInfo(process, &memory, sizeof memory))
      single.rssBytes = static_cast<double>(memory.WorkingSetSize);
    wchar_t path[1024];
    DWORD size = 1024;
    // On entry size is the buffer's capacity in characters, on success the length without the
    // terminator, which is why assign takes it as the count. A path too long for the buffer makes
    // the call fail and leaves the string empty.
    if (QueryFullProcessImageNameW(process, 0, path, &size)) single.path.assign(path, size);
    CloseHandle(process);
  }
  return singles;
}

// The fields against the APIs that give each for one process, for every
// process that held still from one table to the next (the APIs read in
// between), and this process's own command line and user.
void CheckFields() {
  const torv::FieldSet all = torv::kFieldArgv | torv::kFieldCommandLine | torv::kFieldExe |
                             torv::kFieldUid | torv::kFieldUser | torv::kFieldMemory |
                             torv::kFieldCpuTime | torv::kFieldThreads | torv::kFieldState;
  // The order before, singles, after matters: a value that is equal in both tables is taken as the
  // one that held while the APIs were read in between.
  const torv::ProcessTable before = torv::CollectProcessTable(torv::TableDetail::kFull, all);
  const std::map<uint32_t, Single> singles = ReadSingles();
  const torv::ProcessTable after = torv::CollectProcessTable(torv::TableDetail::kFull, all);
  std::map<uint32_t, const torv::ProcessInfo*> first;
  for (const torv::ProcessInfo& p : before) first[p.pid] = &p;
  struct Count {
    unsigned compared = 0, differing = 0;
  } threads, times, memory, path;
  // Takes one comparison into a tally: compared goes up either way, differing only on a mismatch.
  const auto count = [](Count& c, bool same) { ++c.compared, c.differing += same ? 0 : 1; };
  const torv::ProcessInfo* own = nullptr;
  unsigned unixOnly = 0;  // processes with a uid or a state, which Windows has not
  for (const torv::ProcessInfo& b : after) {
    if (b.pid == GetCurrentProcessId()) own = &b;
    const auto a = first.find(b.pid);
    const auto single = singles.find(b.pid);
    // An equal start time in both tables shows that the pid still names the same process and was
    // not given to a new one meanwhile.
    if (a == first.end() || single == singles.end() || a->second->startTime != b.startTime)
      continue;
    const torv::ProcessInfo& p = *a->second;
    const Single& s = single->second;
    // A process with 4 threads before and 5 after is left out, because the reading in between
    // could rightly be either.
    if (p.threads == b.threads) count(threads, p.threads == s.threads);
    // Wine 8's table call and its GetProcessTimes disagree either way (40 +
    // 100 against 60 + 60 ms for a service here): the times are checked
    // for their form alone (docs/windows.md).
    count(times, p.userMs >= 0 && p.systemMs >= 0 && b.userMs >= p.userMs &&
                     b.systemMs >= p.systemMs && (b.known & torv::kFieldCpuTime) != 0);
    if (p.rssBytes == b.rssBytes && s.rssBytes >= 0) count(memory, p.rssBytes == s.rssBytes);
    // Compared when either side has a path, so one that only the table or only the API gives
    // counts as a difference. Processes with no path on both sides are passed over.
    if (!s.path.empty() || (b.known & torv::kFieldExe) != 0) count(path, b.exe == s.path);
    if ((b.known & (torv::kFieldUid | torv::kFieldState)) != 0) ++unixOnly;
  }
  const auto checkCount = [](const Count& c, const char* name) {
    report.Check(c.compared >= 2 && c.differing == 0, name, "%u of %u differ", c.differing,
                 c.compared);
  };
  checkCount(threads, "fields: threads as Tool Help counts them");
  checkCount(times, "fields: cpuTime, non-negative and never less in a later table");
  checkCount(memory, "fields: memory.rss as GetProcessMemoryInfo's working set");
  checkCount(path, "fields: exe as QueryFullProcessImageNameW gives it");
  report.Check(unixOnly == 0, "fields: uid and state null", "%u processes with one", unixOnly);
  // Check returns its condition, so this both reports the missing process and keeps the lines
  // below from following a null pointer.
  if (!report.Check(own != nullptr, "fields: this process is listed")) return;
  // Expecting a single argument holds for a run without any: main also comes here when given an
  // argument other than --sleep, and argv would then be longer.
  report.Check(own->commandLine == GetCommandLineW() && own->argv.size() == 1 &&
                   own->argv[0].find(L"process_table_win_test.exe") != std::wstring::npos,
               "fields: this process's commandLine is GetCommandLineW(), argv its split", "\"%ls\"",
               own->commandLine.c_str());
  report.Check(
      own->user.find(L'\\') != std::wstring::npos && own->virtualBytes >= own->rssBytes,
      "fields: this process's user is DOMAIN\\name; its virtual size holds its working set",
      "\"%ls\"", own->user.c_str());
  // Both begin at -1 so that the 0 expected below must have been written by the calls. noneError
  // is read after the call that sets it, because && evaluates from left to right.
  int32_t aloneError = -1;
  int32_t noneError = -1;
  const torv::ProcessTable alone = torv::CollectProcess(own->pid, torv::kFieldExe, &aloneError);
  report.Check(alone.size() == 1 && alone[0].exe == own->exe && alone[0].name == own->name &&
                   torv::CollectProcess(0xFFFFFFFC, all, &noneError).empty() && aloneError == 0 &&
                   noneError == 0,
               "CollectProcess: this process alone, and none for an id no process has (no error)");
}

// A copy of this program that sleeps (--sleep); null when it cannot start.
HANDLE StartSleeper(DWORD* pid) {
  wchar_t path[MAX_PATH];
  if (GetModuleFileNameW(nullptr, path, MAX_PATH) == 0) return nullptr;
  // The quotes keep a path with spaces together as the first argument of the new process.
  std::wstring command = std::wstring(L"\"") + path + L"\" --sleep";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  // CreateProcessW may write into its command line, so it gets the string's own buffer and not a
  // constant.
  if (!CreateProcessW(path, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &started))
    return nullptr;
  // The thread handle is not needed. The process handle goes to the caller, who must close it;
  // while it is open the system does not give the process's id to another one.
  CloseHandle(started.hThread);
  *pid = started.dwProcessId;
  return started.hProcess;
}

const char* OutcomeName(torv::SignalOutcome outcome) {
  switch (outcome) {
    case torv::SignalOutcome::kSignalled:
      return "signalled";
    case torv::SignalOutcome::kGone:
      return "gone";
    case torv::SignalOutcome::kFailed:
      // Leaves the switch for the return below it, which also names any value outside the three
      // cases.
      break;
  }
  return "failed";
}

// With the default error of 0, a check for "signalled" or "gone" also requires that no error code
// came with it.
bool Is(torv::SignalResult r, torv::SignalOutcome outcome, int32_t error = 0) {
  return r.outcome == outcome && r.error == error;
}

// Goes from harmless calls on this process to a sleeping child, which is first spared, then
// suspended and resumed, and at last ended.
void CheckSignals() {
  const uint32_t self = GetCurrentProcessId();
  const double selfStart = CreationTimeMs(GetCurrentProcess());
  torv::SignalResult r = torv::SignalIfStarted(0, 0, 15);
  report.Check(Is(r, torv::SignalOutcome::kGone), "SignalIfStarted: pid 0 is never signalled", "%s",
               OutcomeName(r.outcome));
  r = torv::SignalIfStarted(self, selfStart, 0);
  report.Check(Is(r, torv::SignalOutcome::kSignalled),
               "SignalIfStarted: signal 0 to this process at its start time checks it alone",
               "%s %d", OutcomeName(r.outcome), r.error);
  // Uses signal 0 again: if the start time were not compared, the answer would be "signalled" and
  // the check would fail without ending this program.
  r = torv::SignalIfStarted(self, selfStart + 1, 0);
  report.Check(Is(r, torv::SignalOutcome::kGone),
               "SignalIfStarted: another start time is another process", "%s",
               OutcomeName(r.outcome));
  // Ids are multiples of 4 below 2^26 or so: this one names none.
  r = torv::SignalIfStarted(0xFFFFFFFC, 0, 15);
  report.Check(Is(r, torv::SignalOutcome::kGone), "SignalIfStarted: an id of no process", "%s",
               OutcomeName(r.outcome));

  DWORD pid = 0;
  const HANDLE child = StartSleeper(&pid);
  if (!report.Check(child != nullptr, "a sleeping copy of this program starts", "error %lu",
                    GetLastError()))
    return;
  const double childStart = CreationTimeMs(child);
  r = torv::SignalIfStarted(pid, childStart - 1, 15);
  // A timeout means that the process handle is not signalled, so the child was still running 200
  // ms after the call.
  const bool spared = WaitForSingleObject(child, 200) == WAIT_TIMEOUT;
  report.Check(Is(r, torv::SignalOutcome::kGone) && spared,
               "SIGTERM at another start time: nothing sent, the process runs on", "%s",
               OutcomeName(r.outcome));
  struct HoldCase {
    double start;
    torv::Hold hold;
    torv::SignalOutcome outcome;
    const char* name;
  };
  // The rows run in this order on one child: the resume in the third needs the suspension made by
  // the second, and the child has to run again for the checks that follow.
  const HoldCase holds[] = {
      {childStart - 1, torv::Hold::kStop, torv::SignalOutcome::kGone,
       "HoldIfStarted at another start time: nothing suspended"},
      {childStart, torv::Hold::kStop, torv::SignalOutcome::kSignalled,
       "HoldIfStarted at its start time suspends the process"},
      {childStart, torv::Hold::kContinue, torv::SignalOutcome::kSignalled,
       "HoldIfStarted at its start time resumes the process"},
  };
  for (const HoldCase& h : holds) {
    r = torv::HoldIfStarted(pid, h.start, h.hold);
    report.Check(Is(r, h.outcome), h.name, "%s %d", OutcomeName(r.outcome), r.error);
  }
  // The refused signal leaves the child running, and the first round of the loop below uses it as
  // its target.
  r = torv::SignalIfStarted(pid, childStart, 1);
  report.Check(Is(r, torv::SignalOutcome::kFailed, ERROR_NOT_SUPPORTED),
               "SIGHUP: not supported (ERROR_NOT_SUPPORTED), as process.kill has it", "%s %d",
               OutcomeName(r.outcome), r.error);
  struct Ending {
    int signal;
    const char* name;
  };
  // Each ending signal on a sleeper of its own.
  const Ending endings[] = {{15, "SIGTERM"}, {9, "SIGKILL"}, {2, "SIGINT"}, {3, "SIGQUIT"}};
  // Ownership of the child's handle passes to current. The loop closes it at the end of its round,
  // so child must not be used after this.
  HANDLE current = child;
  DWORD currentPid = pid;
  for (const Ending& e : endings) {
    // The first round still has the child from above; later rounds find null here and start a new
    // one, which also updates currentPid.
    if (current == nullptr) current = StartSleeper(&currentPid);
    if (current == nullptr) break;
    const double start = CreationTimeMs(current);
    r = torv::SignalIfStarted(currentPid, start, e.signal);
    DWORD code = 0;
    // The wait comes first because GetExitCodeProcess gives STILL_ACTIVE (259) for a process that
    // has not ended. If the wait of 10 seconds runs out, code keeps its 0 and the check fails.
    const bool ended = WaitForSingleObject(current, 10000) == WAIT_OBJECT_0 &&
                       GetExitCodeProcess(current, &code) && code == 1;
    const std::string name =
        std::string(e.name) + " at its start time ends the process, exit code 1";
    report.Check(Is(r, torv::SignalOutcome::kSignalled) && ended, name.c_str(), "%s, exit code %lu",
                 OutcomeName(r.outcome), code);
    // This handle keeps the ended process's object, under its id.
    r = torv::SignalIfStarted(currentPid, start, e.signal);
    const std::string again = std::string(e.name) + " again: gone, though its object is still held";
    report.Check(Is(r, torv::SignalOutcome::kGone), again.c_str(), "%s %d", OutcomeName(r.outcome),
                 r.error);
    // Closed only after the second signal: until then the id cannot have passed to a new process,
    // so "gone" is an answer about the one just ended.
    CloseHandle(current);
    current = nullptr;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Tested before anything else, since a sleeper that went on to the checks would start sleepers
  // of its own. The sleep has an end, so a copy left behind by a run that broke off goes away
  // after a minute.
  if (argc > 1 && strcmp(argv[1], "--sleep") == 0) {
    Sleep(60000);
    return 0;
  }
  CheckSnapshots();
  CheckErrorTexts();
  CheckReportText();
  CheckTable();
  CheckFields();
  // Comes last because its waits can add up to many seconds, which would otherwise count against
  // the one-minute limit in CheckTable.
  CheckSignals();
  return report.End();
}
