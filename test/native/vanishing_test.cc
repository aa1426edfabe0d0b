// /proc entries that go away between the directory listing and the reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "proc_fixture.h"
#include "proc_root.h"
#include "walk_recorder.h"

namespace {

TEST(WalkProcessNames, EntriesRemovedAfterListingAreSkippedQuietly) {
  ProcFixture proc;
  for (int pid = 100; pid < 400; ++pid) {
    const std::string dir = std::to_string(pid);
    // Half with a 15-byte name, whose whole name would come from exe/cmdline.
    proc.Write(dir + "/stat", dir + (pid % 2 ? " (fifteen-bytes15) S 1 1\n" : " (short) S 1 1\n"));
    proc.Link(dir + "/exe", "/usr/bin/fifteen-bytes15-and-more");
  }
  RecordingSink sink;
  sink.afterEach = [&](const RecordingSink::Process& p) {
    // The first process read: every other one ends now, after the directory
    // was read but before its files are.
    if (sink.processes.size() != 1) return;
    for (const auto& e : std::filesystem::directory_iterator(proc.root())) {
      if (e.path().filename() != std::to_string(p.pid)) std::filesystem::remove_all(e.path());
    }
  };
  EXPECT_TRUE(torv::WalkProcessNamesAt(proc.root(), sink));
  EXPECT_TRUE(sink.failures.empty());
  EXPECT_EQ(sink.processes.size(), 1u);
}

TEST(WalkProcessNames, CutNameWhoseExeAndCmdlineAreGoneKeepsTheKernelName) {
  // A zombie, or a process that ended between its stat and its exe link.
  ProcFixture proc;
  proc.Write("7/stat", "7 (fifteen-bytes15) Z 1 1\n");
  RecordingSink sink;
  EXPECT_TRUE(torv::WalkProcessNamesAt(proc.root(), sink));
  EXPECT_TRUE(sink.failures.empty());
  EXPECT_EQ(sink.Names(), std::vector<std::string>{"fifteen-bytes15"});
}

}  // namespace
