/*
 * Checks the list of pids with their parents and the failures a walk reports, over fixture trees
 * and the live /proc. The list is flat, each pid followed by its parent's, and AsMap turns it into
 * a map so that directory order does not matter. The walk tests instead compare the step and errno
 * pairs gathered by a recording sink.
 */
#include "proc_root.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "proc_fixture.h"
#include "walk_recorder.h"

namespace {

std::map<uint32_t, uint32_t> AsMap(const torv::ProcessPairList& list) {
  std::map<uint32_t, uint32_t> m;
  for (size_t i = 0; i + 1 < list.size(); i += 2) m[list[i]] = list[i + 1];
  return m;
}

TEST(CollectProcessPairs, FixtureTreeKeepsOnlyReadableProcesses) {
  ProcFixture proc;
  proc.Write("1/stat", "1 (init) S 0 1 1 0\n");
  proc.Write("20/stat", "20 (a) (b c) d) S 1 20 20\n");
  proc.Write("4294967295/stat", "4294967295 (big) S 4294967294 1\n");
  proc.Write("31/stat", "31 (orphan) S 999 31\n");  // parent not listed: kept
  proc.Mkdir("40");                                 // vanished: no stat
  proc.Write("41/stat", "garbage");                 // unparsable: left out
  proc.Write("self/stat", "7 (self) S 1 1\n");      // not a pid entry
  proc.Write("50", "a file, not a process");
  const torv::ProcessPairList list = torv::CollectProcessPairsAt(proc.root());
  ASSERT_EQ(list.size() % 2, 0u);
  const std::map<uint32_t, uint32_t> expected = {
      {1, 0}, {20, 1}, {31, 999}, {4294967295u, 4294967294u}};
  EXPECT_EQ(AsMap(list), expected);
  // The map would hide a pid listed twice, so the raw length is checked too: four processes give
  // eight numbers.
  EXPECT_EQ(list.size(), 2 * expected.size());
}

TEST(CollectProcessPairs, UnreadableRootGivesEmptyList) {
  EXPECT_TRUE(torv::CollectProcessPairsAt("/nonexistent/proc").empty());
  // A readable root without processes gives the same empty list as a missing one; this call does
  // not tell them apart.
  ProcFixture empty;
  EXPECT_TRUE(torv::CollectProcessPairsAt(empty.root()).empty());
}

TEST(CollectProcessPairs, LiveTableHoldsThisProcess) {
  const auto pairs = AsMap(torv::CollectProcessPairs());
  ASSERT_EQ(pairs.count(static_cast<uint32_t>(getpid())), 1u);
  EXPECT_EQ(pairs.at(static_cast<uint32_t>(getpid())), static_cast<uint32_t>(getppid()));
}

using Failures = std::vector<std::pair<torv::WalkStep, int32_t>>;

TEST(WalkProcessNames, FailuresNameTheStepAndErrno) {
  RecordingSink missing;
  EXPECT_FALSE(torv::WalkProcessNamesAt("/nonexistent/proc", missing));
  EXPECT_EQ(missing.failures, (Failures{{torv::WalkStep::kOpenTable, ENOENT}}));

  ProcFixture proc;
  proc.Mkdir("12");  // vanished before its stat was read
  RecordingSink empty;
  EXPECT_FALSE(torv::WalkProcessNamesAt(proc.root(), empty));
  // The root opens, but its only pid folder yields no process. The walk reports that as a failure
  // instead of passing off an empty table as a result.
  EXPECT_EQ(empty.failures, (Failures{{torv::WalkStep::kFirstEntry, ESRCH}}));
  EXPECT_TRUE(empty.processes.empty());
}

TEST(SystemErrorText, GivesTheCLibraryTextOnOneLine) {
  EXPECT_EQ(torv::SystemErrorText(ENOENT), "No such file or directory");
  EXPECT_EQ(torv::SystemErrorText(EMFILE), "Too many open files");
}

TEST(DisplayName, IsTheTerminalSafeName) {
  // The last three bytes are U+202E, one character, so they become a single "?".
  EXPECT_EQ(torv::DisplayName("evil\x1b[2J\xe2\x80\xae"), "evil?[2J?");
}

}  // namespace
