// /proc entries that go away between the directory listing and the reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "proc_fixture.h"
#include "process_table.h"

namespace {

struct Walk {
  const ProcFixture* proc;
  std::vector<std::string> names;
};

TEST(WalkProcessNames, EntriesRemovedAfterListingAreSkippedQuietly) {
  ProcFixture proc;
  for (int pid = 100; pid < 400; ++pid) {
    const std::string dir = std::to_string(pid);
    // Half with a 15-byte name, whose whole name would come from exe/cmdline.
    proc.Write(dir + "/stat", dir + (pid % 2 ? " (fifteen-bytes15) S 1 1\n" : " (short) S 1 1\n"));
    proc.Link(dir + "/exe", "/usr/bin/fifteen-bytes15-and-more");
  }
  Walk walk{&proc, {}};
  const torv::ProcessWalkSink sink{
      &walk,
      [](void* c, uint32_t pid, uint32_t, const char* name) {
        auto* w = static_cast<Walk*>(c);
        w->names.emplace_back(name);
        // The first process read: every other one ends now, after the
        // directory was read but before its files are.
        if (w->names.size() == 1) {
          for (const auto& e : std::filesystem::directory_iterator(w->proc->root())) {
            if (e.path().filename() != std::to_string(pid)) std::filesystem::remove_all(e.path());
          }
        }
      },
      [](void*, const char* what, int32_t code) { ADD_FAILURE() << what << " " << code; }};
  EXPECT_TRUE(torv::WalkProcessNamesAt(proc.root(), sink));
  EXPECT_EQ(walk.names.size(), 1u);
}

TEST(WalkProcessNames, CutNameWhoseExeAndCmdlineAreGoneKeepsTheKernelName) {
  // A zombie, or a process that ended between its stat and its exe link.
  ProcFixture proc;
  proc.Write("7/stat", "7 (fifteen-bytes15) Z 1 1\n");
  std::vector<std::string> names;
  const torv::ProcessWalkSink sink{
      &names,
      [](void* c, uint32_t, uint32_t, const char* name) {
        static_cast<std::vector<std::string>*>(c)->emplace_back(name);
      },
      [](void*, const char* what, int32_t code) { ADD_FAILURE() << what << " " << code; }};
  EXPECT_TRUE(torv::WalkProcessNamesAt(proc.root(), sink));
  EXPECT_EQ(names, std::vector<std::string>{"fifteen-bytes15"});
}

}  // namespace
