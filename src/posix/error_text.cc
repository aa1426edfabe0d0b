// The C library's texts for errno values, for proclist's warning line and the
// table module's failures.
#include <string.h>

#include "platform.h"
#include "text.h"

namespace torv {
namespace {

// strerror_r comes in two forms, and each C library declares one: glibc's
// (with _GNU_SOURCE, as g++ defines it) returns the text, in the buffer or
// in static storage; the POSIX one (musl, macOS) fills the buffer and returns
// 0 or an error number. Overloads on its result take either.
[[maybe_unused]] const char* TextOf(const char* text, const char*) { return text; }
[[maybe_unused]] const char* TextOf(int result, const char* buffer) {
  return result == 0 ? buffer : nullptr;
}

}  // namespace

NameString SystemErrorText(int32_t code) {
  char scratch[256] = "";
  const char* text = TextOf(strerror_r(code, scratch, sizeof scratch), scratch);
  if (text == nullptr) return NameString();
  char line[256];
  const size_t n = strnlen(text, sizeof line - 1);
  memcpy(line, text, n);
  line[n] = '\0';
  TrimSystemText(line, sizeof line);
  return line;
}

}  // namespace torv
