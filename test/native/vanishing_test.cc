// /proc entries that go away between the directory listing and the reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "proc_fixture.h"
#include "proc_root.h"
#include "walk_recorder.h"

namespace {

TEST(WalkProcessNames, EntriesGoneAfterListingAreSkippedQuietly) {
  // The walk lists the directory first and reads each entry's files after:
  // a process that ended in between leaves a listed name whose files are
  // gone (ENOENT), as these folders without files are.
  ProcFixture proc;
  proc.Write("100/stat", "100 (fifteen-bytes15) S 1 1\n");
  proc.Link("100/exe", "/usr/bin/fifteen-bytes15-and-more");
  for (int pid = 101; pid < 400; ++pid) proc.Mkdir(std::to_string(pid));
  RecordingSink sink;
  EXPECT_TRUE(torv::WalkProcessNamesAt(proc.root(), sink));
  EXPECT_TRUE(sink.failures.empty());
  ASSERT_EQ(sink.processes.size(), 1u);
  EXPECT_EQ(sink.Names(), std::vector<std::string>{"fifteen-bytes15-and-more"});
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
