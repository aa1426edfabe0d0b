#include "text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

template <class Char>
std::basic_string<Char> Trimmed(const std::basic_string<Char>& input) {
  Char buffer[256];
  std::fill(std::begin(buffer), std::end(buffer), Char('#'));  // not terminators
  std::copy(input.begin(), input.end(), buffer);
  buffer[input.size()] = 0;
  torv::TrimSystemText(buffer, 256);
  return buffer;
}

TEST(TrimSystemText, Table) {
  const std::pair<std::string, std::string> cases[] = {
      {"The system cannot find the file specified.\r\n",
       "The system cannot find the file specified"},
      {"Version 1.2 is not supported.\r\n", "Version 1.2 is not supported"},  // inner stop stays
      {"First line.\r\nSecond line.\r\n", "First line"},
      {"First line  \nSecond", "First line"},
      {". . .\t \t.", ""},
      {"", ""},
      {"tab\tinside\t \t", "tab\tinside"},
      {"\tleading tab", "\tleading tab"},
      {"bell\x07here", "bell"},           // any other control character ends the text
      {"caf\xc3\xa9.\n", "caf\xc3\xa9"},  // bytes above 127 are kept
      {"trailing spaces   ", "trailing spaces"},
      {"..x..", "..x"},
  };
  for (const auto& c : cases) EXPECT_EQ(Trimmed(c.first), c.second) << c.first;
}

TEST(TrimSystemText, WideUnitsAreUnsigned) {
  // U+00E9 and U+2026 stay; the full stop and CR LF go.
  EXPECT_EQ(Trimmed<wchar_t>(L"caf\u00e9 \u2026.\r\n"), L"caf\u00e9 \u2026");
  EXPECT_EQ(Trimmed<char16_t>(u"x\uffff. \r\n"), u"x\uffff");
}

TEST(TrimSystemText, UnterminatedBufferStaysInside) {
  char buffer[8];
  std::memset(buffer, 'a', sizeof buffer);  // no terminator anywhere
  torv::TrimSystemText(buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "aaaaaaa");
}

}  // namespace
