// Affinity mask of one block of logical processors; pure, no platform calls.
#pragma once

#include <cstdint>

namespace torv {

// Bits index*count .. (index+1)*count-1 (mod 2^64), each taken mod 64.
// Constant time whatever the range.
uint64_t ComputeAffinityMask(uint64_t index, uint64_t count);

}  // namespace torv
