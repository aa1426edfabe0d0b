#include "proc_stat.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using std::string_view_literals::operator""sv;

TEST(ParseStat, NamesWithParenthesesSpacesAndNewlines) {
  struct Case {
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
    torv::StatFields f{};
    ASSERT_TRUE(torv::ParseStat(c.line, &f)) << c.line;
    EXPECT_EQ(f.comm, c.comm) << c.line;
    EXPECT_EQ(f.parentPid, c.parent) << c.line;
  }
}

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
    torv::StatFields f{};
    EXPECT_FALSE(torv::ParseStat(line, &f)) << line;
  }
}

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
