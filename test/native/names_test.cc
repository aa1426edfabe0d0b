/*
 * Checks which text becomes a process's name and how that text is made fit for a terminal. The
 * table tests pass literal strings straight to ChooseProcessName, WithoutDeletedMark and
 * TerminalSafe. The last test builds a fixture tree and runs the walk over it into a recording
 * sink, so that the same choice is seen with comm, exe and cmdline coming from files, links and
 * FIFOs.
 */
#include "names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "proc_fixture.h"
#include "proc_root.h"
#include "walk_recorder.h"

namespace {

// A comm of exactly 15 bytes may have been cut by the kernel, so the last part of exe, or failing
// that of argv0, replaces it when it begins with comm. "averyveryverylo" has 15 bytes and gives
// way to the longer name; "bash" has 4 and stays, although "bash-5.2" begins with it.
TEST(ChooseProcessName, Table) {
  struct Case {
    const char* why;
    std::string comm, exe, argv0, expected;
  };
  const Case cases[] = {
      {"short names are whole", "bash", "/usr/bin/bash-5.2", "bash-x", "bash"},
      {"cut name, exe matches", "averyveryverylo", "/opt/bin/averyveryverylongname", "",
       "averyveryverylongname"},
      {"cut name, deleted exe", "averyveryverylo", "/tmp/averyveryverylongname (deleted)", "",
       "averyveryverylongname"},
      {"renamed: exe does not match", "renamed-worker1", "/usr/bin/node", "node",
       "renamed-worker1"},
      {"exe unreadable, argv0 matches", "averyveryverylo", "", "/opt/averyveryverylongname",
       "averyveryverylongname"},
      {"exe other, argv0 matches", "averyveryverylo", "/usr/bin/python3", "./averyveryverylong.py",
       "averyveryverylong.py"},
      {"nothing available", "averyveryverylo", "", "", "averyveryverylo"},
      {"exactly 15, exe the same", "fifteen-letters", "/bin/fifteen-letters", "",
       "fifteen-letters"},
      {"name with ') (' and spaces", "a) (b c) d-long", "/x/a) (b c) d-longer", "",
       "a) (b c) d-longer"},
      {"16 bytes is not a cut name", "sixteen-letters!", "/bin/sixteen-letters!+", "",
       "sixteen-letters!"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(torv::ChooseProcessName(c.comm, c.exe, c.argv0), c.expected) << c.why;
  }
}

// The last row keeps its mark because taking it off would leave "/tmp/", a path without a file
// name.
TEST(WithoutDeletedMark, OnlyTheKernelsMark) {
  EXPECT_EQ(torv::WithoutDeletedMark("/usr/bin/node (deleted)"), "/usr/bin/node");
  EXPECT_EQ(torv::WithoutDeletedMark("/usr/bin/node"), "/usr/bin/node");
  EXPECT_EQ(torv::WithoutDeletedMark("/tmp/ (deleted)"), "/tmp/ (deleted)");
}

TEST(TerminalSafe, Table) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80"},
      {"evil\x1b[2Jname", "evil?[2Jname"},
      {"tab\tnl\ncr\rdel\x7f", "tab?nl?cr?del?"},
      {"c1:\xc2\x9b"
       "31m",
       "c1:?31m"},  // CSI as a C1 character
      {"bad\xff\xfe", "bad??"},
      {"cut\xe2\x9c", "cut??"},    // truncated sequence
      {"over\xc0\xaf", "over??"},  // overlong '/'
      {"surrogate\xed\xa0\x80", "surrogate???"},
      {"big\xf4\x90\x80\x80", "big????"},  // past U+10FFFF
      {std::string("nul\0in", 6), "nul?in"},
      // Bidirectional controls, each one character: ALM, LRM, RLM, LRE..RLO,
      // LRI..PDI; their neighbours U+200D, U+2029, U+202F, U+2065, U+206A stay.
      {"a\xd8\x9c"
       "b\xe2\x80\x8e\xe2\x80\x8f"
       "c",
       "a?b??c"},
      {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad\xe2\x80\xae", "?????"},
      {"x\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9y", "x????y"},
      {"\xe2\x80\x8d\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
       "\xe2\x80\x8d\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},
  };
  for (const auto& c : cases) EXPECT_EQ(torv::TerminalSafe(c.first), c.second) << c.first;
}

// The walk feeds these choices from a /proc tree.
TEST(WalkProcessNames, NamesFromFixtureTree) {
  ProcFixture proc;
  proc.Write("10/stat", "10 (averyveryverylo) S 1 10\n");
  // The link's target need not exist: the name comes from the text of the link.
  proc.Link("10/exe", "/opt/bin/averyveryverylongname");
  proc.Write("11/stat", "11 (renamed-worker1) S 1 11\n");
  proc.Link("11/exe", "/usr/bin/node");
  proc.Write("11/cmdline", std::string("node\0app.js\0", 12));
  proc.Write("12/stat", "12 (kworker/u8:0-events_unbound) I 2 0\n");  // no exe: kernel thread
  proc.Write("13/stat", "13 (averyveryverylo) Z 1 13\n");             // zombie: no exe, no cmdline
  proc.Write("14/stat", "14 (a) (b c) d-long) S 1 14\n");
  proc.Write("14/cmdline", std::string("/x/a) (b c) d-longer\0--flag\0", 29));
  proc.Write("15/stat", "15 (evil\x1b[2Jn\xff) S 1 15\n");
  // argv[0] longer than any read: a cut one is not the whole name.
  proc.Write("16/stat", "16 (averyveryverylo) S 1 16\n");
  // This argument begins with the comm, so the prefix test alone would accept it; the expected
  // name is still the comm.
  proc.Write("16/cmdline", "/opt/averyveryverylongname" + std::string(5000, 'x') + '\0');
  // FIFOs where files should be: nothing may wait for a writer.
  proc.Fifo("17/stat");
  proc.Write("18/stat", "18 (averyveryverylo) S 1 18\n");
  // Opening a FIFO to read normally blocks until a writer comes. 17 is left out for want of a
  // stat, while 18 keeps its comm because cmdline only serves to improve the name.
  proc.Fifo("18/cmdline");
  RecordingSink sink;
  ASSERT_TRUE(torv::WalkProcessNamesAt(proc.root(), sink));
  EXPECT_TRUE(sink.failures.empty());
  std::vector<std::string> names;
  for (const auto& p : sink.processes) names.push_back(std::to_string(p.pid) + "=" + p.name);
  // Directory order is not fixed. Sorting as text also sorts by pid here, as the ids all have two
  // digits.
  std::sort(names.begin(), names.end());
  // The walk hands over raw bytes; proclist makes them terminal-safe.
  EXPECT_EQ(names, (std::vector<std::string>{"10=averyveryverylongname", "11=renamed-worker1",
                                             "12=kworker/u8:0-events_unbound", "13=averyveryverylo",
                                             "14=a) (b c) d-longer", "15=evil\x1b[2Jn\xff",
                                             "16=averyveryverylo", "18=averyveryverylo"}));
}

}  // namespace
