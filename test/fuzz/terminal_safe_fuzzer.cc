// libFuzzer target: TerminalSafe must never let a control character, a
// bidirectional control or an invalid UTF-8 sequence through, and must leave
// clean text alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "names.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

// Well-formed UTF-8 by the byte table of the Unicode standard (Table 3-7),
// with no C0, DEL or C1 control and no bidirectional control; a different
// route from the decoder's: the controls' own encodings.
bool CleanUtf8(std::string_view s) {
  const auto in = [](unsigned c, unsigned lo, unsigned hi) { return c >= lo && c <= hi; };
  size_t i = 0;
  while (i < s.size()) {
    const unsigned c0 = static_cast<unsigned char>(s[i]);
    const size_t left = s.size() - i;
    const auto at = [&](size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(s[i + k])); };
    if (c0 < 0x80) {
      if (c0 < 0x20 || c0 == 0x7F) return false;
      i += 1;
    } else if (in(c0, 0xC2, 0xDF)) {
      if (left < 2 || !in(at(1), 0x80, 0xBF)) return false;
      if (c0 == 0xC2 && at(1) <= 0x9F) return false;  // C1 controls
      if (c0 == 0xD8 && at(1) == 0x9C) return false;  // U+061C
      i += 2;
    } else if (in(c0, 0xE0, 0xEF)) {
      if (left < 3) return false;
      const unsigned lo = c0 == 0xE0 ? 0xA0 : 0x80, hi = c0 == 0xED ? 0x9F : 0xBF;
      if (!in(at(1), lo, hi) || !in(at(2), 0x80, 0xBF)) return false;
      // U+200E, U+200F, U+202A..U+202E (E2 80 xx), U+2066..U+2069 (E2 81 xx)
      if (c0 == 0xE2 && at(1) == 0x80 && (in(at(2), 0x8E, 0x8F) || in(at(2), 0xAA, 0xAE))) return false;
      if (c0 == 0xE2 && at(1) == 0x81 && in(at(2), 0xA6, 0xA9)) return false;
      i += 3;
    } else if (in(c0, 0xF0, 0xF4)) {
      if (left < 4) return false;
      const unsigned lo = c0 == 0xF0 ? 0x90 : 0x80, hi = c0 == 0xF4 ? 0x8F : 0xBF;
      if (!in(at(1), lo, hi) || !in(at(2), 0x80, 0xBF) || !in(at(3), 0x80, 0xBF)) return false;
      i += 4;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char* exact = static_cast<char*>(malloc(size == 0 ? 1 : size));
  if (size > 0) memcpy(exact, data, size);
  const std::string_view input(exact, size);
  const std::string out = torv::TerminalSafe(input);
  Check(CleanUtf8(out));
  // Clean text passes unchanged; otherwise one '?' stands for each bad byte
  // or control character, so the output is never longer than the input.
  if (CleanUtf8(input)) Check(out == input);
  Check(out.size() <= input.size());
  Check(torv::TerminalSafe(out) == out);
  free(exact);
  return 0;
}
