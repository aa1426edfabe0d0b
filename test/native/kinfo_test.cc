// macOS's table step on records in macOS's own layout: the records are laid
// out by a mirror of the system's struct kinfo_proc (declared here field by
// field as <sys/sysctl.h> and <sys/proc.h> declare it, not from kinfo.h's
// offsets), so that the step is checked against the layout, not against
// itself.
#include "kinfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

struct MacTimeval {
  int64_t tv_sec;
  int32_t tv_usec;
};

// struct extern_proc, as far as the step reads it, and its remainder.
struct MacExternProc {
  union {
    struct {
      void* p_forw;
      void* p_back;
    } p_st1;
    MacTimeval p_starttime;
  } p_un;
  void* p_vmspace;
  void* p_sigacts;
  int32_t p_flag;
  char p_stat;
  int32_t p_pid;
  int32_t p_oppid;
  int32_t p_dupfd;
  char* user_stack;
  void* exit_thread;
  int32_t p_debugger;
  int32_t sigwait;
  uint32_t p_estcpu;
  int32_t p_cpticks;
  uint32_t p_pctcpu;
  void* p_wchan;
  char* p_wmesg;
  uint32_t p_swtime;
  uint32_t p_slptime;
  MacTimeval p_realtimer[2];
  MacTimeval p_rtime;
  uint64_t p_uticks;
  uint64_t p_sticks;
  uint64_t p_iticks;
  int32_t p_traceflag;
  void* p_tracep;
  int32_t p_siglist;
  void* p_textvp;
  int32_t p_holdcnt;
  uint32_t p_sigmask;
  uint32_t p_sigignore;
  uint32_t p_sigcatch;
  unsigned char p_priority;
  unsigned char p_usrpri;
  char p_nice;
  char p_comm[16 + 1];
  void* p_pgrp;
  void* p_addr;
  uint16_t p_xstat;
  uint16_t p_acflag;
  void* p_ru;
};

// struct eproc up to e_ppid.
struct MacEprocHead {
  void* e_paddr;
  void* e_sess;
  struct {
    char pc_lock[72];
    void* pc_ucred;
    uint32_t p_ruid, p_svuid, p_rgid, p_svgid;
    int32_t p_refcnt;
  } e_pcred;
  struct {
    int32_t cr_ref;
    uint32_t cr_uid;
    int16_t cr_ngroups;
    uint32_t cr_groups[16];
  } e_ucred;
  struct {
    int32_t vm_refcnt;
    char* vm_shm;
    int32_t vm_rssize, vm_swrss, vm_tsize, vm_dsize, vm_ssize;
    char* vm_taddr;
    char* vm_daddr;
    char* vm_maxsaddr;
  } e_vm;
  int32_t e_ppid;
};

struct MacKinfoProc {
  MacExternProc kp_proc;
  MacEprocHead kp_eproc;
  char eprocRest[648 - sizeof(MacExternProc) - sizeof(MacEprocHead)];
};
static_assert(sizeof(MacKinfoProc) == torv::kinfo::kRecordSize,
              "the mirror is 64-bit macOS's size");

// <sys/proc.h>'s p_stat values.
constexpr char kIdle = 1;      // SIDL
constexpr char kRunning = 2;   // SRUN
constexpr char kSleeping = 3;  // SSLEEP
constexpr char kStopped = 4;   // SSTOP
constexpr char kZombie = 5;    // SZOMB

// What the system answers, recorded per pid (and per uid); every question
// is noted.
class RecordedSources final : public torv::ProcessSources {
 public:
  std::map<uint32_t, std::string> paths;
  std::map<uint32_t, std::string> names;
  std::map<uint32_t, std::string> cwds;
  std::map<uint32_t, std::string> arguments;  // KERN_PROCARGS2 buffers
  std::map<uint32_t, torv::TaskCounters> counters;
  std::map<uint32_t, std::string> users;
  torv::MachTimebase timebase{125, 3};  // an arm64 Mac's mach_timebase_info
  std::set<uint32_t> asked;             // the pids whose path or name was asked for
  std::vector<std::string> calls;       // "Arguments 500", "UserName 501", ...

  std::string ExecutablePath(uint32_t pid) override {
    asked.insert(pid);
    return Answer("ExecutablePath", paths, pid);
  }
  std::string WorkingDirectory(uint32_t pid) override {
    return Answer("WorkingDirectory", cwds, pid);
  }
  std::string ProcessName(uint32_t pid) override {
    asked.insert(pid);
    return Answer("ProcessName", names, pid);
  }
  std::string Arguments(uint32_t pid) override { return Answer("Arguments", arguments, pid); }
  bool Counters(uint32_t pid, torv::TaskCounters* answer) override {
    calls.push_back("Counters " + std::to_string(pid));
    const auto it = counters.find(pid);
    if (it == counters.end()) return false;
    *answer = it->second;
    return true;
  }
  torv::MachTimebase Timebase() override {
    calls.push_back("Timebase");
    return timebase;
  }
  std::optional<std::string> UserName(uint32_t uid) override {
    calls.push_back("UserName " + std::to_string(uid));
    const auto it = users.find(uid);
    if (it == users.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::string Answer(const char* call, const std::map<uint32_t, std::string>& answers,
                     uint32_t pid) {
    calls.push_back(std::string(call) + " " + std::to_string(pid));
    const auto it = answers.find(pid);
    return it == answers.end() ? std::string() : it->second;
  }
};

class Records {
 public:
  Records& Add(int32_t pid, int32_t parent, const char* comm, int64_t seconds = 1700000000,
               int32_t micros = 0, char state = kRunning, uint32_t uid = 0) {
    MacKinfoProc record;
    memset(&record, 0, sizeof record);
    record.kp_proc.p_pid = pid;
    record.kp_eproc.e_ppid = parent;
    record.kp_proc.p_stat = state;
    record.kp_eproc.e_pcred.p_ruid = uid;
    record.kp_proc.p_un.p_starttime = {seconds, micros};
    memcpy(record.kp_proc.p_comm, comm, strnlen(comm, sizeof record.kp_proc.p_comm - 1));
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    bytes_.insert(bytes_.end(), bytes, bytes + sizeof record);
    return *this;
  }
  std::vector<unsigned char>& bytes() { return bytes_; }

 private:
  std::vector<unsigned char> bytes_;
};

using Row = std::tuple<uint32_t, uint32_t, double, std::string>;  // pid, parent, start, name

std::vector<Row> Rows(const torv::ProcessTable& table) {
  std::vector<Row> rows;
  for (const torv::ProcessInfo& p : table)
    rows.emplace_back(p.pid, p.parentPid, p.startTime, p.name);
  return rows;
}

TEST(KinfoRecords, TableWithStartTimesAndWholeNames) {
  Records records;
  records.Add(0, 0, "kernel_task")
      .Add(1, 0, "launchd", 1700000000, 999)
      // Cut: the executable's name begins with it.
      .Add(310, 1, "com.apple.WebKit", 1700000100, 123999)
      // Cut, and gone before its names were asked for.
      .Add(311, 1, "averyveryverylon")
      // Cut; its id now names another program, whose names do not begin with it.
      .Add(312, 1, "averyveryverylon")
      // Cut; the path is refused (another user's), proc_name's longer name serves.
      .Add(313, 1, "anotherusersdaem")
      // A zombie keeps its command name; its names are not asked for.
      .Add(314, 1, "zombiezombiezomb", 1700000000, 0, kZombie)
      // Its parent is not listed: the id stays as the record gives it.
      .Add(4000, 4242, "orphan")
      // 15 bytes: never cut.
      .Add(4001, 1, "fifteen-letters");
  RecordedSources names;
  names.paths = {{310, "/System/Library/Frameworks/WebKit.framework/com.apple.WebKit.WebContent"},
                 {312, "/bin/zsh"},
                 {314, "/usr/local/bin/zombiezombiezombie"},
                 {4001, "/bin/fifteen-letters-and-more"}};
  names.names = {{312, "zsh"}, {313, "anotherusersdaemon-with-a-long-n"}};
  // A trailing part of a record (the table grew between two reads) is left.
  records.bytes().resize(records.bytes().size() + 100, 0xAB);

  const torv::ProcessTable table = torv::TableFromRecords(
      records.bytes().data(), records.bytes().size(), torv::TableDetail::kFull, 0, names);
  constexpr double kStart = 1700000000000.0;
  const std::vector<Row> expected = {
      {0, 0, kStart, "kernel_task"},
      {1, 0, kStart, "launchd"},
      {310, 1, kStart + 100123, "com.apple.WebKit.WebContent"},
      {311, 1, kStart, "averyveryverylon"},
      {312, 1, kStart, "averyveryverylon"},
      {313, 1, kStart, "anotherusersdaemon-with-a-long-n"},
      {314, 1, kStart, "zombiezombiezomb"},
      {4000, 4242, kStart, "orphan"},
      {4001, 1, kStart, "fifteen-letters"},
  };
  EXPECT_EQ(Rows(table), expected);
  EXPECT_EQ(names.asked, (std::set<uint32_t>{310, 311, 312, 313}));
}

TEST(KinfoRecords, PairsAskForNoNames) {
  Records records;
  records.Add(1, 0, "launchd").Add(500, 1, "averyveryverylon");
  RecordedSources names;
  names.paths = {{500, "/opt/averyveryverylongname"}};
  const torv::ProcessTable table = torv::TableFromRecords(
      records.bytes().data(), records.bytes().size(), torv::TableDetail::kPairs, 0, names);
  EXPECT_EQ(Rows(table), (std::vector<Row>{{1, 0, 0, ""}, {500, 1, 0, ""}}));
  EXPECT_TRUE(names.asked.empty());
}

TEST(KinfoRecords, StartTimesRoundDownToTheMillisecond) {
  // The same record read twice gives the same number: the conditional
  // signal compares with ==.
  EXPECT_EQ(torv::StartTimeMs(1700000000, 0), 1700000000000.0);
  EXPECT_EQ(torv::StartTimeMs(1700000000, 999), 1700000000000.0);
  EXPECT_EQ(torv::StartTimeMs(1700000000, 999999), 1700000000999.0);
  EXPECT_EQ(torv::StartTimeMs(0, 0), 0.0);
}

using namespace std::string_view_literals;
using Argv = std::optional<std::vector<std::string>>;

// A KERN_PROCARGS2 buffer: argc, then `rest` (the path, its padding, the
// arguments, the environment).
std::string ProcArgs(int32_t argc, std::string_view rest) {
  std::string buffer(reinterpret_cast<const char*>(&argc), sizeof argc);
  buffer.append(rest);
  return buffer;
}

TEST(KinfoProcArgs, ArgumentsOfABuffer) {
  const struct {
    const char* what;
    std::string buffer;
    Argv argv;
  } cases[] = {
      {"path, padding, arguments, environment",
       ProcArgs(3, "/bin/ls\0\0\0\0\0ls\0-l\0/tmp\0PATH=/bin\0HOME=/\0\0\0"sv),
       Argv{{"ls", "-l", "/tmp"}}},
      {"no padding",
       ProcArgs(2,
                "/bin/sleep\0sleep\0"
                "10\0"sv),
       Argv{{"sleep", "10"}}},
      {"empty arguments after the first",
       ProcArgs(4, "/usr/bin/env\0\0\0\0env\0\0x\0\0TERM=xterm\0"sv), Argv{{"env", "", "x", ""}}},
      {"a count of none", ProcArgs(0, "/sbin/daemon\0\0\0PATH=/\0"sv),
       Argv(std::vector<std::string>())},
      {"a count of none, nothing after it", ProcArgs(0, ""sv), Argv(std::vector<std::string>())},
      {"cut in an argument", ProcArgs(3, "/bin/ls\0\0ls\0-l\0/tm"sv), std::nullopt},
      {"cut in the padding", ProcArgs(1, "/bin/ls\0\0\0"sv), std::nullopt},
      {"cut in the path", ProcArgs(1, "/bin/l"sv), std::nullopt},
      {"a count larger than the strings present", ProcArgs(5, "/bin/ls\0\0ls\0-l\0"sv),
       std::nullopt},
      {"a negative count", ProcArgs(-1, "/bin/ls\0\0ls\0"sv), std::nullopt},
      {"a cut count", std::string("\x02\x00", 2), std::nullopt},
      {"nothing: the system refused", std::string(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(torv::ParseProcArgs(c.buffer), c.argv) << c.what;
}

TEST(KinfoRecords, StateLettersAsPsShowsThem) {
  const std::pair<char, std::optional<char>> cases[] = {
      {kIdle, 'I'},   {kRunning, 'R'},   {kSleeping, 'S'},  {kStopped, 'T'},
      {kZombie, 'Z'}, {0, std::nullopt}, {6, std::nullopt}, {-1, std::nullopt},
  };
  for (const auto& [state, letter] : cases)
    EXPECT_EQ(torv::StateLetter(state), letter) << static_cast<int>(state);
}

TEST(KinfoRecords, MachTimeInMilliseconds) {
  const struct {
    torv::MachTimebase timebase;
    uint64_t units;
    double ms;
  } cases[] = {
      {{1, 1}, 2500000, 2.5},                    // an Intel Mac's mach_timebase_info
      {{125, 3}, 24000000, 1000},                // an arm64 Mac's: 24 MHz
      {{1000000000, 24000000}, 36000000, 1500},  // an arm64 Mac's hw.tbfrequency
      {{1000000000, 1000000000}, 7000000, 7},    // an Intel Mac's hw.tbfrequency
      {{125, 3}, 0, 0},
      {{0, 0}, 24000000, 0},  // no timebase
  };
  for (const auto& c : cases)
    EXPECT_EQ(torv::MachTimeMs(c.units, c.timebase), c.ms)
        << c.timebase.numer << "/" << c.timebase.denom << " " << c.units;
}

// The known fields of an entry, as one line.
std::string KnownFields(const torv::ProcessInfo& p) {
  std::string line;
  const auto add = [&](torv::Field field, const char* name, const std::string& value) {
    if ((p.known & field) == 0) return;
    if (!line.empty()) line += ' ';
    line += std::string(name) + "=" + value;
  };
  std::string argv;
  for (const std::string& argument : p.argv) argv += (argv.empty() ? "" : ",") + argument;
  const auto number = [](double value) { return std::to_string(static_cast<int64_t>(value)); };
  add(torv::kFieldArgv, "argv", "[" + argv + "]");
  add(torv::kFieldCommandLine, "commandLine", p.commandLine);
  add(torv::kFieldExe, "exe", p.exe);
  add(torv::kFieldCwd, "cwd", p.cwd);
  add(torv::kFieldUid, "uid", std::to_string(p.uid));
  add(torv::kFieldUser, "user", p.user);
  add(torv::kFieldMemory, "memory", number(p.rssBytes) + "/" + number(p.virtualBytes));
  add(torv::kFieldCpuTime, "cpuTime", number(p.userMs) + "/" + number(p.systemMs));
  add(torv::kFieldThreads, "threads", std::to_string(p.threads));
  add(torv::kFieldState, "state", p.state);
  return line;
}

constexpr torv::FieldSet kAllFields = torv::kFieldArgv | torv::kFieldCommandLine | torv::kFieldExe |
                                      torv::kFieldUid | torv::kFieldUser | torv::kFieldMemory |
                                      torv::kFieldCpuTime | torv::kFieldThreads |
                                      torv::kFieldState | torv::kFieldCwd;

TEST(KinfoFields, EachFieldWhereTheSystemAnswers) {
  Records records;
  records
      .Add(0, 0, "kernel_task", 1700000000, 0, kRunning, 0)
      // Another user's, read by one who is not root: the record alone.
      .Add(1, 0, "launchd", 1700000000, 0, kSleeping, 0)
      .Add(500, 1, "node", 1700000000, 0, kRunning, 501)
      // Cut: its path serves the name and the field, asked for once.
      .Add(501, 500, "averyveryverylon", 1700000000, 0, kStopped, 501)
      // The system keeps nothing of a zombie but its record: nothing asked.
      .Add(502, 500, "sh", 1700000000, 0, kZombie, 501)
      // Being forked; a uid with no name.
      .Add(503, 500, "forking", 1700000000, 0, kIdle, 99)
      // A p_stat that macOS does not give.
      .Add(504, 1, "odd", 1700000000, 0, 0, 501);
  RecordedSources sources;
  sources.paths = {
      {500, "/usr/local/bin/node"}, {501, "/opt/bin/averyveryverylongname"}, {502, "/bin/sh"}};
  sources.arguments = {
      {500, ProcArgs(2, "/usr/local/bin/node\0\0\0\0node\0server.js\0HOME=/Users/me\0"sv)},
      {501, ProcArgs(1, "/opt/bin/averyveryverylongname\0\0averyveryverylongname\0"sv)},
      {502, ProcArgs(2, "/bin/sh\0\0sh\0-c\0"sv)},
      // Cut: not the process's arguments.
      {504, ProcArgs(2, "/bin/odd\0\0odd\0-"sv)}};
  // 24 MHz ticks: 3 s of user time, 0.5 s of system time.
  sources.counters = {{0, {1u << 30, 1ull << 36, 24000000, 12000000, 600}},
                      {500, {50u << 20, 400ull << 30, 72000000, 12000000, 11}},
                      {501, {4096, 8192, 0, 0, 1}},
                      {502, {1, 1, 1, 1, 1}}};
  sources.users = {{0, "root"}, {501, "me"}};
  sources.cwds = {{500, "/Users/me/app"}};

  const torv::ProcessTable table =
      torv::TableFromRecords(records.bytes().data(), records.bytes().size(),
                             torv::TableDetail::kFull, kAllFields, sources);
  std::map<uint32_t, std::string> fields;
  for (const torv::ProcessInfo& p : table) fields[p.pid] = KnownFields(p);
  const std::map<uint32_t, std::string> expected = {
      {0, "uid=0 user=root memory=1073741824/68719476736 cpuTime=1000/500 threads=600 state=R"},
      {1, "uid=0 user=root state=S"},
      {500,
       "argv=[node,server.js] commandLine=node server.js exe=/usr/local/bin/node cwd=/Users/me/app "
       "uid=501 user=me memory=52428800/429496729600 cpuTime=3000/500 threads=11 state=R"},
      {501,
       "argv=[averyveryverylongname] commandLine=averyveryverylongname "
       "exe=/opt/bin/averyveryverylongname uid=501 user=me memory=4096/8192 cpuTime=0/0 "
       "threads=1 state=T"},
      {502, "uid=501 user=me state=Z"},
      {503, "uid=99 state=I"},
      {504, "uid=501 user=me"},
  };
  EXPECT_EQ(fields, expected);
  EXPECT_EQ(table[3].name, "averyveryverylongname");

  const auto count = [&](const std::string& call) {
    return std::count(sources.calls.begin(), sources.calls.end(), call);
  };
  EXPECT_EQ(count("ExecutablePath 501"), 1);
  EXPECT_EQ(count("Timebase"), 1);
  for (const char* uid : {"0", "501", "99"})
    EXPECT_EQ(count(std::string("UserName ") + uid), 1) << uid;
  for (const std::string& call : sources.calls)
    EXPECT_EQ(call.find(" 502"), std::string::npos) << call;
}

// One process that the system answers everything for, with each set of
// fields: the questions asked, and the fields known.
TEST(KinfoFields, OnlyWhatIsAskedFor) {
  const struct {
    torv::FieldSet fields;
    std::vector<std::string> calls;
  } cases[] = {
      {0, {}},
      {torv::kFieldArgv, {"Arguments 500"}},
      {torv::kFieldCommandLine, {"Arguments 500"}},
      {torv::kFieldExe, {"ExecutablePath 500"}},
      {torv::kFieldUid, {}},
      {torv::kFieldUser, {"UserName 501"}},
      {torv::kFieldMemory, {"Counters 500"}},
      {torv::kFieldCpuTime, {"Timebase", "Counters 500"}},
      {torv::kFieldThreads, {"Counters 500"}},
      {torv::kFieldState, {}},
      {torv::kFieldCwd, {"WorkingDirectory 500"}},
      {kAllFields,
       {"Timebase", "ExecutablePath 500", "WorkingDirectory 500", "Arguments 500", "Counters 500",
        "UserName 501"}},
  };
  for (const auto& c : cases) {
    Records records;
    records.Add(500, 1, "node", 1700000000, 0, kRunning, 501);
    RecordedSources sources;
    sources.paths = {{500, "/usr/local/bin/node"}};
    sources.arguments = {{500, ProcArgs(1, "/usr/local/bin/node\0\0node\0"sv)}};
    sources.counters = {{500, {4096, 8192, 3, 3, 1}}};
    sources.users = {{501, "me"}};
    sources.cwds = {{500, "/Users/me"}};
    const torv::ProcessTable table =
        torv::TableFromRecords(records.bytes().data(), records.bytes().size(),
                               torv::TableDetail::kFull, c.fields, sources);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(sources.calls, c.calls) << c.fields;
    EXPECT_EQ(table[0].known & c.fields, c.fields) << c.fields;

    // The pairs carry no fields.
    RecordedSources unasked;
    const torv::ProcessTable pairs =
        torv::TableFromRecords(records.bytes().data(), records.bytes().size(),
                               torv::TableDetail::kPairs, c.fields, unasked);
    EXPECT_TRUE(unasked.calls.empty()) << c.fields;
    EXPECT_EQ(pairs[0].known, 0u) << c.fields;
  }
}

TEST(KinfoFields, CpuTimeNeedsATimebase) {
  Records records;
  records.Add(500, 1, "node", 1700000000, 0, kRunning, 501);
  RecordedSources sources;
  sources.counters = {{500, {4096, 8192, 3, 3, 2}}};
  sources.timebase = {0, 0};
  const torv::ProcessTable table = torv::TableFromRecords(
      records.bytes().data(), records.bytes().size(), torv::TableDetail::kFull,
      torv::kFieldCpuTime | torv::kFieldThreads, sources);
  EXPECT_EQ(KnownFields(table[0]), "memory=4096/8192 threads=2");
}

}  // namespace
