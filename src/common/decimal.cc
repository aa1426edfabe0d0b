#include "decimal.h"

#include <charconv>

namespace torv {

int FormatDecimal(uint64_t value, char (&text)[kDecimalCapacity]) {
  // 20 digits at most: to_chars cannot run short.
  char* const end = std::to_chars(text, text + kDecimalCapacity - 1, value).ptr;
  *end = '\0';
  return static_cast<int>(end - text);
}

}  // namespace torv
