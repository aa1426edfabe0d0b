// The C library's texts for errno values, for proclist's warning line and the
// table module's failures.
#include <string.h>

#include "platform.h"
#include "text.h"

namespace torv {
namespace {

// What strerror_r gave: GNU's returns the text, in scratch or in static
// storage; POSIX's (macOS's) returns 0 after filling scratch.
[[maybe_unused]] const char* TextOf(const char* result, const char*) { return result; }
[[maybe_unused]] const char* TextOf(int result, const char* scratch) {
  return result == 0 ? scratch : nullptr;
}

}  // namespace

NameString SystemErrorText(int32_t code) {
  char scratch[256];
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
