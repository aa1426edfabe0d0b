// Trimming of a system error text for one-line display.
#pragma once

#include <cstddef>
#include <type_traits>

namespace torv {

// Trims `text` (terminated within `capacity` characters) in place: keeps the
// first line (every character of value 32 or more, and tabs), then drops
// trailing full stops, spaces, tabs and other characters of value 32 or less.
// Characters are taken as unsigned values, so UTF-8 bytes and UTF-16 units
// above 127 are kept.
template <class Char>
void TrimSystemText(Char* text, size_t capacity) {
  if (capacity == 0) return;
  using Unit = std::make_unsigned_t<Char>;
  size_t end = 0;
  while (end + 1 < capacity) {
    const Unit c = static_cast<Unit>(text[end]);
    if (c < 32 && c != 9) break;
    ++end;
  }
  text[end] = 0;
  while (end > 0) {
    const Unit c = static_cast<Unit>(text[end - 1]);
    if (c != 46 && c > 32) break;
    text[--end] = 0;
  }
}

}  // namespace torv
