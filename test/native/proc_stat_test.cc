/*
 * Runs the parsers of /proc text and the arithmetic that turns ticks into milliseconds on literal
 * input, so no live process is read and the results don't depend on the machine. The Parse
 * functions give their verdict as a bool and their values through out parameters, which are
 * checked only after the verdict. Tables of cases pass through loops that stream the offending
 * text into the failure message. Where one StatFields goes through two parses, the second must
 * also clear what the first one set.
 */
#include "proc_stat.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "proc_fixture.h"

namespace {

using std::string_view_literals::operator""sv;

// What comes before the start time parses alike however far the parse goes.
constexpr torv::StatExtent kExtents[] = {torv::StatExtent::kParent, torv::StatExtent::kStartTime};

// The name runs from the first "(" to the last ")" of the text, since a process may put either
// one, a space or a newline in its own name. In "42 (x) S 1 (y) S 2 ...) Z 3 1 1" the last ")"
// stands before "Z", so the parent is 3 and the earlier "S 1" is part of the name.
TEST(ParseStat, NamesWithParenthesesSpacesAndNewlines) {
  struct Case {
    // Views carry their own length. With the sv suffix the NUL inside a name counts as a
    // character; a plain literal would end there.
    std::string_view line, comm;
    uint32_t parent;
  };
  const Case cases[] = {
      {"1 (systemd) S 0 1 1 0 -1 4194560 ...\n", "systemd", 0},
      {"42 (a b) R 7 42 42\n", "a b", 7},
      {"42 (a) (b c) d) S 99 42 42\n", "a) (b c) d", 99},
      {"42 ()) S 5 1 1\n", ")", 5},
      {"42 (() S 6 1 1\n", "(", 6},
      {"42 (x) S 1 (y) S 2 ...) Z 3 1 1\n", "x) S 1 (y) S 2 ...", 3},
      {"42 (new\nline) S 8 1\n", "new\nline", 8},
      {"42 () S 4294967295 1\n", "", 4294967295u},
      {"42 (tail) S 12", "tail", 12},  // cut read, no separator after
      {"42 (nul\0inside) S 13 1"sv, "nul\0inside"sv, 13},
  };
  for (const Case& c : cases) {
    for (torv::StatExtent extent : kExtents) {
      // A fresh object for each extent, so that values from the first parse can't make the second
      // one pass.
      torv::StatFields f{};
      ASSERT_TRUE(torv::ParseStat(c.line, &f, extent)) << c.line;
      EXPECT_EQ(f.comm, c.comm) << c.line;
      EXPECT_EQ(f.parentPid, c.parent) << c.line;
    }
  }
}

// A false return means that no parent could be read. 4294967296 is 2^32, one more than a 32-bit
// pid can hold, while the test above accepts 4294967295.
TEST(ParseStat, RejectsMalformedText) {
  const std::string_view bad[] = {
      "",
      "42 noparens S 1",
      "42 )( S 1",              // close before open
      "42 (x) S",               // no parent field
      "42 (x) S x 1",           // parent not a number
      "42 (x) S -1 1",          // negative
      "42 (x) S 4294967296 1",  // past 32 bits
      "42 (x)S 1 1",            // fields not separated
      "42 (x) S 1x 1",
  };
  for (std::string_view line : bad) {
    for (torv::StatExtent extent : kExtents) {
      torv::StatFields f{};
      EXPECT_FALSE(torv::ParseStat(line, &f, extent)) << line;
    }
  }
}

// A missing or malformed start time doesn't fail the parse: the parent is still good, and only
// hasStartTicks tells the caller that startTicks may be used.
TEST(ParseStat, StartTicksAfterTheLastParenthesis) {
  struct Case {
    // Owns its text, because StatTail joins the line at run time and a view would outlive that
    // temporary.
    std::string line;
    bool has;
    uint64_t ticks;
  };
  const Case cases[] = {
      {"1 (systemd) S " + StatTail("0", "3"), true, 3},
      {"42 (a) (b c) d) S " + StatTail("7", "123456"), true, 123456},
      // The name holds what looks like fields 4 to 22.
      {"42 (x) S " + StatTail("1", "5") + ") R " + StatTail("2", "99"), true, 99},
      {"42 (x) S " + StatTail("1", "18446744073709551615"), true, 18446744073709551615u},
      {"42 (x) S 1 1 1 0 -1 4194560 100 0 0 0 5 3 0 0 20 0 1 0 77", true, 77},  // ends there
      {"42 (x) S 1 1 1 0 -1 4194560 100 0 0 0 5 3 0 0 20 0 1 0 77\n", true, 77},
      // Without field 22 the line still gives the parent.
      {"42 (tail) S 12", false, 0},
      {"42 (x) S 1 1 1 0 -1 4194560 100 0 0 0 5 3 0 0 20 0 1 0", false, 0},   // cut before it
      {"42 (x) S 1 1 1 0 -1 4194560 100 0 0 0 5 3 0 0 20 0 1 0 ", false, 0},  // cut at it
      {"42 (x) S " + StatTail("1", "18446744073709551616"), false, 0},        // past 64 bits
      {"42 (x) S " + StatTail("1", "-5"), false, 0},
      {"42 (x) S " + StatTail("1", "12x"), false, 0},
      {"42 (x) S 1 1  0 -1 4194560 100 0 0 0 5 3 0 0 20 0 1 0 8 1\n", false, 0},  // empty field
  };
  for (const Case& c : cases) {
    torv::StatFields f{};
    ASSERT_TRUE(torv::ParseStat(c.line, &f)) << c.line;
    EXPECT_EQ(f.hasStartTicks, c.has) << c.line;
    if (c.has) {
      EXPECT_EQ(f.startTicks, c.ticks) << c.line;
    }
    // Read only when asked for.
    ASSERT_TRUE(torv::ParseStat(c.line, &f, torv::StatExtent::kParent)) << c.line;
    // The same object was just filled by the default parse, so this also shows that a shorter
    // parse resets a flag that was true.
    EXPECT_FALSE(f.hasStartTicks) << c.line;
  }
}

// CPU times and thread count come as one group: one bad or missing field among them leaves
// hasUsage false for all, and the parse still succeeds. The name "a) b" makes sure the fields are
// counted from the last parenthesis.
TEST(ParseStat, UsageOnlyWhenAskedAndWhole) {
  // StatTail: utime 5, stime 3, threads 1.
  const std::string line = "42 (a) b) D " + StatTail("7", "99");
  torv::StatFields f{};
  ASSERT_TRUE(torv::ParseStat(line, &f, torv::StatExtent::kUsage));
  EXPECT_EQ(
      std::make_tuple(f.state, f.hasUsage, f.userTicks, f.systemTicks, f.threads, f.startTicks),
      std::make_tuple('D', true, uint64_t{5}, uint64_t{3}, uint64_t{1}, uint64_t{99}));
  // The default extent reads the start time but not the usage, and it has to clear the flag set by
  // the parse above.
  ASSERT_TRUE(torv::ParseStat(line, &f));
  EXPECT_FALSE(f.hasUsage);
  // The first text ends after field 19, just before the thread count. The second has every field,
  // but its user time "5x" is not a number.
  for (const std::string cut : {"42 (x) S 1 1 1 0 -1 4194560 100 0 0 0 5 3 0 0 20 0",
                                "42 (x) S 1 1 1 0 -1 4194560 100 0 0 0 5x 3 0 0 20 0 1 0 8\n"}) {
    ASSERT_TRUE(torv::ParseStat(cut, &f, torv::StatExtent::kUsage)) << cut;
    EXPECT_FALSE(f.hasUsage) << cut;
  }
}

// The counts are in pages, not bytes. Two spaces in a row make an empty field, so "2475  1530 1"
// is refused rather than read as if the gap were one separator.
TEST(ParseStatm, SizeAndResidentPages) {
  uint64_t size = 0;
  uint64_t resident = 0;
  ASSERT_TRUE(torv::ParseStatm("2475 1530 923 1 0 350 0\n", &size, &resident));
  EXPECT_EQ(std::make_pair(size, resident), std::make_pair(uint64_t{2475}, uint64_t{1530}));
  for (std::string_view bad : {"", "2475", "2475  1530 1", "x 1 2", "1 2x 3"})
    EXPECT_FALSE(torv::ParseStatm(bad, &size, &resident)) << bad;
}

// The key must match up to the colon: "Pi" is only the beginning of "Pid". "Name" is there, but
// its value is no number. The Uid line holds four ids, and the first, the real one, is taken.
TEST(ParseStatusNumber, FirstNumberOfTheKeysLine) {
  const std::string_view status =
      "Name:\tx\nUmask:\t0022\nTgid:\t42\nPid:\t43\nUid:\t1000\t0\t0\t0\nGid:\t5\n";
  uint32_t value = 0;
  ASSERT_TRUE(torv::ParseStatusNumber(status, "Tgid", &value));
  EXPECT_EQ(value, 42u);
  ASSERT_TRUE(torv::ParseStatusNumber(status, "Uid", &value));
  EXPECT_EQ(value, 1000u);
  for (std::string_view key : {"Pi", "Missing", "Name"})
    EXPECT_FALSE(torv::ParseStatusNumber(status, key, &value)) << key;
}

TEST(ParseStatusMemory, VmSizeAndVmRssInBytes) {
  struct Case {
    std::string_view status;
    // Whether the text was read to its end. Only then does a missing VmSize or VmRSS line mean
    // zero; in a cut text it means unknown.
    bool whole;
    bool known;
    uint64_t virtualBytes, residentBytes;
  };
  const Case cases[] = {
      {"Uid:\t0\t0\t0\t0\nVmPeak:\t    9 kB\nVmSize:\t    8 kB\nVmRSS:\t   3 kB\n", true, true,
       8192, 3072},
      // More than 32 bits of KiB: a sanitized program's reservation.
      {"VmSize:\t21474836480 kB\nVmRSS:\t1 kB\n", true, true, 21474836480ull * 1024, 1024},
      // A kernel thread's or a zombie's status has neither line.
      {"Name:\tkworker/0:1\nUid:\t0\t0\t0\t0\nThreads:\t1\n", true, true, 0, 0},
      // ... but a cut one may have lost them, or one of them.
      {"Name:\tx\nGroups:\t1 2 3", false, false, 0, 0},
      {"VmSize:\t8 kB\n", false, false, 0, 0},
      {"VmSize:\tx kB\nVmRSS:\tx kB\n", true, false, 0, 0},
  };
  for (const Case& c : cases) {
    // Starts at 1, so that an expected 0 passes only if the function wrote it.
    uint64_t virtualBytes = 1;
    uint64_t residentBytes = 1;
    ASSERT_EQ(torv::ParseStatusMemory(c.status, c.whole, &virtualBytes, &residentBytes), c.known)
        << c.status;
    if (!c.known) continue;
    EXPECT_EQ(virtualBytes, c.virtualBytes) << c.status;
    EXPECT_EQ(residentBytes, c.residentBytes) << c.status;
  }
}

// Trailing NULs are ambiguous, and the text before them decides. After a single non-empty argument
// they are leftover room and are dropped, so "x\0\0" is one argument. After several arguments the
// last NUL pair is a real empty argument.
TEST(SplitCmdline, ArgumentsEndedByNuls) {
  using V = std::vector<std::string>;
  const std::pair<std::string_view, V> cases[] = {
      {""sv, V{}},                                          // a kernel thread, a zombie
      {"node\0-e\0a b\0\0"sv, V{"node", "-e", "a b", ""}},  // an empty last argument
      {"title without nul"sv, V{"title without nul"}},
      {"\0"sv, V{""}},
      // A title written over the arguments, and the NULs left of their room.
      {"my title\0\0\0\0\0"sv, V{"my title"}},
      {"x\0\0"sv, V{"x"}},
      {"\0\0\0"sv, V{"", "", ""}},
      {"t\0\0a\0"sv, V{"t", "", "a"}},
  };
  for (const auto& [text, argv] : cases) EXPECT_EQ(torv::SplitCmdline(text), argv) << text;
}

// The ticks give only the ratio and the clock gives the amount: with 3 user and 1 system ticks, 43
// ms becomes 43 * 3/4 = 32.25 and 43 * 1/4 = 10.75. With no ticks there is no ratio, and dividing
// by their sum would be a division by zero.
TEST(SplitCpuTime, TheClocksTotalSplitAsTheTicks) {
  struct Case {
    uint64_t user, system, totalNs;
    double userMs, systemMs;
  };
  const Case cases[] = {
      {3, 1, 43'000'000, 32.25, 10.75},  // 43 ms, three quarters user
      {0, 0, 7'000'000, 7, 0},           // no tick yet: user
      {5, 0, 58'500'000, 58.5, 0},
      {0, 2, 29'000'000, 0, 29},
  };
  for (const Case& c : cases) {
    double userMs = -1;
    double systemMs = -1;
    torv::SplitCpuTime(c.user, c.system, c.totalNs, &userMs, &systemMs);
    EXPECT_DOUBLE_EQ(userMs, c.userMs) << c.totalNs;
    EXPECT_DOUBLE_EQ(systemMs, c.systemMs) << c.totalNs;
  }
}

// The wanted number is the part before the slash; without a slash the field is refused.
TEST(ParseRunnable, TheFourthFieldOfLoadavg) {
  uint32_t running = 0;
  ASSERT_TRUE(torv::ParseRunnable("0.12 0.05 0.01 3/180 12345\n", &running));
  EXPECT_EQ(running, 3u);
  for (std::string_view bad : {"", "0.12 0.05 0.01", "0.12 0.05 0.01 3", "0.1 0.0 0.0 x/1"})
    EXPECT_FALSE(torv::ParseRunnable(bad, &running)) << bad;
}

// The key counts only at the start of a line, so "ctxt 1 btime 5" has none. Zero is a valid time,
// hence the separate bool. 9223372036854775808 is 2^63, one past the largest int64_t.
TEST(ParseBootTime, TheBtimeLine) {
  int64_t seconds = 0;
  EXPECT_TRUE(
      torv::ParseBootTime("cpu  1 2 3\nintr 5 0 0\nbtime 1797454908\nprocesses 9\n", &seconds));
  EXPECT_EQ(seconds, 1797454908);
  EXPECT_TRUE(torv::ParseBootTime("btime 0", &seconds));
  EXPECT_EQ(seconds, 0);
  for (std::string_view text : {"", "cpu 1\n", "xbtime 5\n", "btime\n", "btime -5\n", "btime 5x\n",
                                "btime 9223372036854775808\n", "ctxt 1 btime 5\n"}) {
    EXPECT_FALSE(torv::ParseBootTime(text, &seconds)) << text;
  }
}

TEST(StartTimeMs, BootTimePlusTicksInWholeMilliseconds) {
  // Seconds since the epoch at boot, then ticks per second: 12345 ticks at 100 per second are
  // 123.45 s, or 123450 ms.
  const torv::BootClock clock{1700000000, 100};
  EXPECT_EQ(torv::StartTimeMs(0, clock), 1700000000000.0);
  EXPECT_EQ(torv::StartTimeMs(12345, clock), 1700000123450.0);
  // Another tick rate: rounded down to the millisecond.
  EXPECT_EQ(torv::StartTimeMs(1, torv::BootClock{1700000000, 300}), 1700000000003.0);
  // 301 / 300 s is 1003.33 ms, which gives 1003. Whole milliseconds of this size fit a double
  // exactly, so plain equality holds.
  EXPECT_EQ(torv::StartTimeMs(301, torv::BootClock{1700000000, 300}), 1700000001003.0);
  // The largest tick count does not wrap around: about 2^64 / 100 seconds.
  EXPECT_GT(torv::StartTimeMs(UINT64_MAX, torv::BootClock{0, 100}), 1.8e20);
}

// One pid has one spelling: "01" is refused although it would read as 1, and 0 is no process
// folder.
TEST(ParsePidName, OnlyPlainDecimalIds) {
  uint32_t pid = 0;
  EXPECT_TRUE(torv::ParsePidName("1", &pid));
  EXPECT_EQ(pid, 1u);
  EXPECT_TRUE(torv::ParsePidName("4194304", &pid));
  EXPECT_EQ(pid, 4194304u);
  for (const char* name : {"", "0", "01", "self", "12a", "-1", "4294967296", "1 "}) {
    EXPECT_FALSE(torv::ParsePidName(name, &pid)) << name;
  }
}

}  // namespace
