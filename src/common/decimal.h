// A number as decimal text, without the C library's locale or allocation.
#pragma once

#include <cstdint>

namespace torv {

// Longest decimal text of a uint64_t plus its terminator.
constexpr int kDecimalCapacity = 21;

// Writes `value` in base 10 with its terminator; returns the digit count.
int FormatDecimal(uint64_t value, char (&text)[kDecimalCapacity]);

}  // namespace torv
