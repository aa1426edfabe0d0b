// Trimming of a system error text for one-line display.
#pragma once

#include <cstddef>
#include <type_traits>

namespace torv {

// Trims `text` (terminated within `capacity` characters) in place: keeps the
// first line (every character from the space on, and tabs), then drops
// trailing full stops, spaces, tabs and other characters up to the space.
// Characters are taken as unsigned values, so UTF-8 bytes and UTF-16 units
// above 127 are kept.
template <class Char>
void TrimSystemText(Char* text, size_t capacity) {
  if (capacity == 0) return;
  using Unit = std::make_unsigned_t<Char>;
  size_t end = 0;
  while (end + 1 < capacity) {
    const Unit c = static_cast<Unit>(text[end]);
    if (c < Unit{' '} && c != Unit{'\t'}) break;
    ++end;
  }
  text[end] = 0;
  while (end > 0) {
    const Unit c = static_cast<Unit>(text[end - 1]);
    if (c != Unit{'.'} && c > Unit{' '}) break;
    text[--end] = 0;
  }
}

}  // namespace torv
