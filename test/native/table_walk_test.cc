// The table with start times and names: over fixtures, shared by threads,
// and over the live /proc.
#include "table_walk.h"

#include <dirent.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "proc_fixture.h"

namespace {

using Row = std::tuple<uint32_t, double, std::string>;  // parent, start time, name

// Keyed by pid, so the comparison ignores the order of the table.
std::map<uint32_t, Row> ByPid(const torv::ProcessTable& table) {
  std::map<uint32_t, Row> rows;
  for (const torv::ProcessInfo& p : table) rows[p.pid] = Row{p.parentPid, p.startTime, p.name};
  return rows;
}

torv::ProcessTable WalkAlone(const char* root, torv::TableDetail detail,
                             const torv::BootClock& clock) {
  torv::ProcTableWalk walk(root, detail, clock);
  // Help returns true to the caller that completes the walk, which a lone caller must be.
  // ASSERT_TRUE cannot be used here, as it needs a function returning void.
  EXPECT_TRUE(walk.Help());
  return walk.Take();
}

constexpr double kBoot = 1700000000000.0;  // btime 1700000000, in ms

TEST(ProcTableWalk, FixtureTreeWithStartTimesAndNames) {
  ProcFixture proc;
  proc.Write("stat", "cpu  1 2 3\nbtime 1700000000\nprocesses 5\n");
  proc.Write("1/stat", "1 (init) S " + StatTail("0", "1"));
  // 700 started (at 100 s) before the process that now holds its parent's
  // id 640 (at 400 s): its parent has ended and the id was given again.
  // The table gives both as they are; the tree helpers drop that edge.
  proc.Write("700/stat", "700 (explorer) S " + StatTail("640", "10000"));
  proc.Write("640/stat", "640 (newer) S " + StatTail("9000", "40000"));
  proc.Write("9000/stat", "9000 (node) S " + StatTail("700", "30000"));
  proc.Write("20/stat", "20 (a) (b c) d) S " + StatTail("1", "500"));
  proc.Write("10/stat", "10 (averyveryverylo) S " + StatTail("1", "600"));
  proc.Link("10/exe", "/opt/bin/averyveryverylongname");
  proc.Write("41/stat", "garbage");       // unparsable: left out
  proc.Write("42/stat", "42 (cut) S 1");  // no start time: only among the pairs
  proc.Mkdir("43");                       // ended: no stat
  // The boot time comes from the fixture's own stat file, so it is fixed, while the tick rate is
  // the system's. The expected times are therefore built from the tick length: at 100 ticks a
  // second a tick is 10 ms, and 600 ticks are 6000 ms.
  const torv::BootClock clock = torv::ReadBootClock(proc.root());
  ASSERT_EQ(clock.bootSeconds, 1700000000);
  const double tick = 1000.0 / static_cast<double>(clock.ticksPerSecond);

  const std::map<uint32_t, Row> expected = {
      {1, Row{0, kBoot + 1 * tick, "init"}},
      {10, Row{1, kBoot + 600 * tick, "averyveryverylongname"}},
      {20, Row{1, kBoot + 500 * tick, "a) (b c) d"}},
      {640, Row{9000, kBoot + 40000 * tick, "newer"}},
      {700, Row{640, kBoot + 10000 * tick, "explorer"}},
      {9000, Row{700, kBoot + 30000 * tick, "node"}},
  };
  EXPECT_EQ(ByPid(WalkAlone(proc.root(), torv::TableDetail::kFull, clock)), expected);

  // Pairs need only the parent, so 42 appears here although the full table leaves it out for want
  // of a start time. Start times stay 0 and names empty at this detail.
  std::map<uint32_t, Row> pairs = {{42, Row{1, 0, ""}}};
  for (const auto& [pid, row] : expected) pairs[pid] = Row{std::get<0>(row), 0, ""};
  EXPECT_EQ(ByPid(WalkAlone(proc.root(), torv::TableDetail::kPairs, clock)), pairs);
}

TEST(ProcTableWalk, FieldsAskedForAndWhatCannotBeRead) {
  ProcFixture proc;
  // 10: every file; 11: a kernel thread (empty cmdline, no exe link, no
  // memory); 12: a zombie (no memory lines in its status) whose statm cannot
  // be read; 13: a thread of 10 (Tgid 10), which a fixture lists; 14: ended
  // after its stat was read.
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  proc.Write("10/stat", "10 (node) S " + StatTail("1", "100"));
  proc.Write("10/statm", "2475 1530 923 1 0 350 0\n");
  proc.Write("10/status", "Name:\tnode\nTgid:\t10\nUid:\t0\t0\t0\t0\nVmSize:\t" +
                              std::to_string(2475 * page / 1024) + " kB\nVmRSS:\t" +
                              std::to_string(1530 * page / 1024) + " kB\n");
  proc.Write("10/cmdline", std::string("node\0-e\0a b\0", 12));
  proc.Link("10/exe", "/usr/bin/node (deleted)");
  proc.Write("11/stat", "11 (kworker/0:1) I " + StatTail("2", "5"));
  proc.Write("11/statm", "0 0 0 0 0 0 0\n");
  proc.Write("11/status", "Tgid:\t11\nUid:\t0\t0\t0\t0\n");
  proc.Write("11/cmdline", "");
  proc.Write("12/stat", "12 (x) Z " + StatTail("1", "7"));
  proc.Mkdir("12/statm");  // read: EISDIR
  proc.Write("12/status", "Tgid:\t12\nUid:\t5\t5\t5\t5\n");
  proc.Write("12/cmdline", "");
  proc.Write("13/stat", "13 (worker) S " + StatTail("1", "100"));
  proc.Write("13/status", "Tgid:\t10\nUid:\t0\n");
  proc.Write("13/cmdline", "");
  proc.Write("13/statm", "0 0 0 0 0 0 0\n");
  proc.Write("14/stat", "14 (gone) S " + StatTail("1", "100"));
  const torv::BootClock clock{1700000000, 100};
  const torv::FieldSet all = torv::kFieldArgv | torv::kFieldCommandLine | torv::kFieldExe |
                             torv::kFieldUid | torv::kFieldMemory | torv::kFieldCpuTime |
                             torv::kFieldThreads | torv::kFieldState;
  torv::ProcTableWalk walk(proc.root(), torv::TableDetail::kFull, clock, torv::WalkThreads::kCaller,
                           all);
  walk.Help();
  std::map<uint32_t, torv::ProcessInfo> byPid;
  for (torv::ProcessInfo& p : walk.Take()) byPid[p.pid] = std::move(p);
  ASSERT_EQ(byPid.size(), 4u);

  const torv::ProcessInfo& node = byPid[10];
  EXPECT_EQ(node.known, all);
  EXPECT_EQ(node.argv, (std::vector<std::string>{"node", "-e", "a b"}));
  EXPECT_EQ(node.commandLine, "node -e a b");
  EXPECT_EQ(node.exe, "/usr/bin/node");
  EXPECT_EQ(node.uid, 0u);
  EXPECT_EQ(node.rssBytes, static_cast<double>(1530 * page));
  EXPECT_EQ(node.virtualBytes, static_cast<double>(2475 * page));
  EXPECT_EQ(std::make_tuple(node.userMs, node.systemMs, node.threads, node.state),
            std::make_tuple(50.0, 30.0, 1u, std::string("S")));

  const torv::ProcessInfo& kernel = byPid[11];
  EXPECT_EQ(kernel.known, all & ~torv::kFieldExe);
  EXPECT_TRUE(kernel.argv.empty());
  EXPECT_EQ(std::make_tuple(kernel.rssBytes, kernel.state), std::make_tuple(0.0, std::string("I")));

  // The memory from status, read for the uid: none of its own.
  const torv::ProcessInfo& zombie = byPid[12];
  EXPECT_EQ(zombie.known, all & ~torv::kFieldExe);
  EXPECT_EQ(std::make_tuple(zombie.uid, zombie.state, zombie.rssBytes),
            std::make_tuple(5u, std::string("Z"), 0.0));
  EXPECT_EQ(byPid.count(14), 0u);

  // The memory alone is read from statm, which the zombie's refuses.
  torv::ProcTableWalk memory(proc.root(), torv::TableDetail::kFull, clock,
                             torv::WalkThreads::kCaller, torv::kFieldMemory);
  memory.Help();
  for (const torv::ProcessInfo& p : memory.Take()) {
    if (p.pid == 10) {
      EXPECT_EQ(p.virtualBytes, node.virtualBytes);
    } else if (p.pid == 12) {
      EXPECT_EQ(p.known & torv::kFieldMemory, 0u);
    }
  }

  // One process by id: a process, but not a thread's id.
  const auto one = [&](uint32_t pid) {
    torv::ProcTableWalk single(proc.root(), torv::TableDetail::kFull, clock,
                               torv::WalkThreads::kCaller, torv::kFieldMemory, pid);
    single.Help();
    return single.Take();
  };
  ASSERT_EQ(one(10).size(), 1u);
  EXPECT_EQ(one(10)[0].rssBytes, node.rssBytes);
  EXPECT_TRUE(one(13).empty());
  EXPECT_TRUE(one(99).empty());
}

TEST(ProcTableWalk, ThreadsShareOneWalkInTheDirectoryOrder) {
  ProcFixture proc;
  for (int pid = 100; pid < 700; ++pid) {
    const std::string dir = std::to_string(pid);
    // Start times of three times the pid differ from row to row, so a row that mixed two processes
    // would show up below.
    proc.Write(dir + "/stat", dir + " (p" + dir + ") S " + StatTail("1", std::to_string(pid * 3)));
  }
  const torv::BootClock clock{1700000000, 100};
  // The walk by one thread sets the order that the shared walks must match. The tree does not
  // change in between.
  const torv::ProcessTable alone = WalkAlone(proc.root(), torv::TableDetail::kFull, clock);
  ASSERT_EQ(alone.size(), 600u);

  // Threads interleave differently from run to run, so many rounds give an ordering mistake more
  // chances to show.
  for (int round = 0; round < 20; ++round) {
    // As the pool's threads walk: giving way between shares.
    torv::ProcTableWalk walk(proc.root(), torv::TableDetail::kFull, clock,
                             torv::WalkThreads::kPool);
    // The elements are int because the threads write to neighbouring ones at once. A vector of
    // bool packs them into shared bytes, and those writes would race.
    std::vector<int> completed(4, 0);
    std::vector<std::thread> helpers;
    for (int i = 0; i < 4; ++i) helpers.emplace_back([&, i] { completed[i] = walk.Help(); });
    for (std::thread& t : helpers) t.join();
    // Just one Help call returns true, whichever thread it is, so completion is signalled once.
    // The joins above make the results ready to read.
    EXPECT_EQ(completed[0] + completed[1] + completed[2] + completed[3], 1) << "round " << round;
    const torv::ProcessTable shared = walk.Take();
    ASSERT_EQ(shared.size(), alone.size());
    for (size_t i = 0; i < shared.size(); ++i) {
      EXPECT_EQ(shared[i].pid, alone[i].pid) << i;
      EXPECT_EQ(shared[i].startTime, alone[i].startTime) << i;
      EXPECT_EQ(shared[i].name, alone[i].name) << i;
    }
  }
}

TEST(ProcTableWalk, ExecutableNamedAsIfDeleted) {
  // The kernel's mark goes where the path no longer names the running file;
  // a file whose own name ends so keeps it.
  ProcFixture proc;
  proc.Write("prog (deleted)", "");
  for (const char* pid : {"20", "21"})
    proc.Write(std::string(pid) + "/stat", std::string(pid) + " (prog) S " + StatTail("1", "100"));
  proc.Link("20/exe", std::string(proc.root()) + "/prog (deleted)");
  proc.Link("21/exe", std::string(proc.root()) + "/gone (deleted)");
  torv::ProcTableWalk walk(proc.root(), torv::TableDetail::kFull, torv::BootClock{0, 100},
                           torv::WalkThreads::kCaller, torv::kFieldExe);
  walk.Help();
  std::map<uint32_t, std::string> exe;
  for (const torv::ProcessInfo& p : walk.Take()) exe[p.pid] = p.exe;
  EXPECT_EQ(exe,
            (std::map<uint32_t, std::string>{{20, std::string(proc.root()) + "/prog (deleted)"},
                                             {21, std::string(proc.root()) + "/gone"}}));
}

TEST(ProcTableWalk, UnreadableOrEmptyRootGivesAnEmptyTableOnce) {
  ProcFixture empty;
  ProcFixture hidden;  // listed, but no stat can be read
  hidden.Mkdir("30");
  // A root that cannot be opened fails; so does one without a readable
  // process, as a live /proc always shows the caller (ESRCH, as proclist).
  for (const auto& [root, error] : {std::pair<const char*, int32_t>{"/nonexistent/proc", ENOENT},
                                    {empty.root(), ESRCH},
                                    {hidden.root(), ESRCH}}) {
    torv::ProcTableWalk walk(root, torv::TableDetail::kFull, torv::BootClock{0, 100});
    std::vector<int> completed(3, 0);
    std::vector<std::thread> helpers;
    for (int i = 0; i < 3; ++i) helpers.emplace_back([&, i] { completed[i] = walk.Help(); });
    for (std::thread& t : helpers) t.join();
    EXPECT_EQ(completed[0] + completed[1] + completed[2], 1) << root;
    EXPECT_TRUE(walk.Take().empty()) << root;
    EXPECT_EQ(walk.Error(), error) << root;
  }
}

// The count includes ".", ".." and the descriptor opened for the listing itself. That surplus is
// the same at each call, so only differences between counts mean something.
size_t OpenDescriptors() {
  size_t count = 0;
  DIR* dir = opendir("/proc/self/fd");
  while (dir != nullptr && readdir(dir) != nullptr) ++count;
  if (dir != nullptr) closedir(dir);
  return count;
}

TEST(ProcTableWalk, TakeGivesTheDescriptorBack) {
  const size_t before = OpenDescriptors();
  torv::ProcTableWalk walk("/proc", torv::TableDetail::kFull, torv::SystemBootClock());
  ASSERT_TRUE(walk.Help());
  // Between Help and Take the walk still holds one descriptor.
  EXPECT_EQ(OpenDescriptors(), before + 1);
  EXPECT_FALSE(walk.Take().empty());
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST(ProcTableWalk, TooFewDescriptorsIsAFailureNotAnEmptyTable) {
  // The descriptors are used up in a child process, so the other tests keep theirs.
  const pid_t child = fork();
  if (child == 0) {
    // Room for the directory, none for a process's stat.
    int last = -1;
    // Duplicates descriptor 0 until the limit is reached, remembering the last one made. Closing
    // that one leaves exactly one free slot.
    for (int fd; (fd = dup(0)) >= 0;) last = fd;
    if (last < 0) _exit(2);
    close(last);
    torv::ProcTableWalk walk("/proc", torv::TableDetail::kFull, torv::SystemBootClock());
    walk.Help();
    // _exit skips the exit handlers and stream buffers inherited from the parent. Code 0 means the
    // expected EMFILE with an empty table, 1 another outcome, and 2 above that no descriptor could
    // be duplicated.
    _exit(walk.Take().empty() && walk.Error() == EMFILE ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child killed by a signal fails here as well, because WIFEXITED is then false.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(ReadBootClock, WithoutBtimeTheClocksGiveIt) {
  ProcFixture proc;
  proc.Write("stat", "cpu  1 2 3\n");
  const torv::BootClock fallback = torv::ReadBootClock(proc.root());
  // Both boot times are worked out from running clocks at slightly different moments, so they may
  // differ by rounding; two seconds are allowed.
  EXPECT_NEAR(static_cast<double>(fallback.bootSeconds),
              static_cast<double>(torv::SystemBootClock().bootSeconds), 2.0);
  EXPECT_EQ(fallback.ticksPerSecond, static_cast<uint64_t>(sysconf(_SC_CLK_TCK)));
}

TEST(CollectProcessTable, LiveTableHoldsThisProcessWithItsStartAndFullName) {
  std::ifstream statFile("/proc/self/stat");
  // The extra parentheses keep this from being read as a function declaration, and {} is the end
  // iterator.
  const std::string stat((std::istreambuf_iterator<char>(statFile)), {});
  torv::StatFields fields{};
  ASSERT_TRUE(torv::ParseStat(stat, &fields));
  ASSERT_TRUE(fields.hasStartTicks);

  const auto full = ByPid(torv::CollectProcessTable(torv::TableDetail::kFull));
  const uint32_t self = static_cast<uint32_t>(getpid());
  ASSERT_EQ(full.count(self), 1u);
  EXPECT_EQ(std::get<0>(full.at(self)), static_cast<uint32_t>(getppid()));
  // Exact equality of doubles is sound here: the ticks of a running process do not change, and the
  // expected value comes from the same conversion.
  EXPECT_EQ(std::get<1>(full.at(self)),
            torv::StartTimeMs(fields.startTicks, torv::SystemBootClock()));
  // The kernel keeps "torv_native_tes"; the table gives the whole name.
  EXPECT_EQ(std::get<2>(full.at(self)), "torv_native_tests");

  const auto pairs = ByPid(torv::CollectProcessTable(torv::TableDetail::kPairs));
  ASSERT_EQ(pairs.count(self), 1u);
  // At this detail the row of the live process also has only its parent filled in.
  EXPECT_EQ(pairs.at(self), (Row{static_cast<uint32_t>(getppid()), 0, ""}));
}

}  // namespace
