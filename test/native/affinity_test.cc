/*
 * Checks the mask that ComputeAffinityMask gives for an index and a count, and the text that
 * FormatDecimal writes. The mask covers positions index * count up to, not including, (index + 1)
 * * count, both products modulo 2^64, and position p sets bit p % 64. A table holds cases at the
 * 64-bit limits, and a slow loop works out the masks for small inputs.
 */
#include "affinity.h"
#include "decimal.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr uint64_t kMinus1 = ~uint64_t{0};

struct MaskCase {
  uint64_t index, count, mask;
};

TEST(ComputeAffinityMask, Table) {
  // {1, 4} covers positions 4 to 7: 16 + 32 + 64 + 128 = 240. {1, 63} covers 63 to 125, so bit 63
  // and bits 0 to 61, and only bit 62 stays clear.
  const MaskCase cases[] = {
      {0, 4, 15},
      {1, 4, 240},
      {3, 2, 192},
      {7, 8, 18374686479671623680ull},
      {0, 64, kMinus1},
      {1, 32, 18446744069414584320ull},
      {2, 32, 4294967295ull},  // 64..95 wrap to 0..31
      {1, 63, 13835058055282163711ull},
      {64, 1, 1},
      {0, 0, 0},
      {kMinus1, 4, 0},                           // start above end
      {kMinus1 - 1, 1, 4611686018427387904ull},  // position 2^64-2 is bit 62
      {0, kMinus1, kMinus1},                     // more than 64 positions
      {1, kMinus1, 0},
      {63, 1, uint64_t{1} << 63},
      {1, 1ull << 32, kMinus1},       // width 2^32: every bit
      {kMinus1, kMinus1, 0},          // index -1 * count -1 = 1, end 0
      {5, 0x8000000000000000ull, 0},  // start 2^63*5 = 2^63, end 6*2^63 = 0
  };
  for (const MaskCase& c : cases) {
    EXPECT_EQ(torv::ComputeAffinityMask(c.index, c.count), c.mask)
        << "index " << c.index << " count " << c.count;
  }
}

TEST(ComputeAffinityMask, EveryWidthAndShiftMatchesBitByBit) {
  // Exhaustive over the small window where the closed form has its branches.
  for (uint64_t count = 0; count <= 66; ++count) {
    for (uint64_t index = 0; index <= 66; ++index) {
      const uint64_t start = index * count, end = (index + 1) * count;
      uint64_t expected = 0;
      // Stopping after 64 positions loses nothing, as by then each bit is set.
      for (uint64_t p = start; p < end && p - start < 64; ++p) expected |= uint64_t{1} << (p % 64);
      ASSERT_EQ(torv::ComputeAffinityMask(index, count), expected) << index << " " << count;
    }
  }
}

TEST(FormatDecimal, Boundaries) {
  const std::pair<uint64_t, const char*> cases[] = {{0, "0"},
                                                    {9, "9"},
                                                    {10, "10"},
                                                    {4294967295ull, "4294967295"},
                                                    {kMinus1, "18446744073709551615"}};
  for (const auto& c : cases) {
    char text[torv::kDecimalCapacity];
    // The returned length leaves out the terminating null, which EXPECT_STREQ needs in the buffer.
    const int n = torv::FormatDecimal(c.first, text);
    EXPECT_STREQ(text, c.second);
    EXPECT_EQ(n, static_cast<int>(std::string(c.second).size()));
  }
}

}  // namespace
