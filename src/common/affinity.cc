#include "affinity.h"

namespace torv {

uint64_t ComputeAffinityMask(uint64_t index, uint64_t count) {
  const uint64_t start = index * count;
  const uint64_t end = (index + 1) * count;
  if (start >= end) return 0;
  const uint64_t width = end - start;
  if (width >= 64) return ~uint64_t{0};
  // width < 64 and shift < 64 below: no shift reaches the undefined 64.
  const uint64_t block = (uint64_t{1} << width) - 1;
  const unsigned shift = static_cast<unsigned>(start & 63);
  if (shift == 0) return block;
  // Positions past bit 63 wrap around to bit 0: a rotate.
  return (block << shift) | (block >> (64 - shift));
}

}  // namespace torv
