// proclist's side of the platform on Linux: names and texts are bytes, and
// the report goes out through the C library's narrow stdout.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "names.h"
#include "platform.h"
#include "text.h"

namespace torv {

NameString DisplayName(const char* name) { return TerminalSafe(name); }

NameString SystemErrorText(int32_t code) {
  char scratch[256];
  // GNU strerror_r: returns the text, in scratch or in static storage.
  const char* text = strerror_r(code, scratch, sizeof scratch);
  if (text == nullptr) return NameString();
  char line[256];
  const size_t n = strnlen(text, sizeof line - 1);
  memcpy(line, text, n);
  line[n] = '\0';
  TrimSystemText(line, sizeof line);
  return line;
}

int PrintReport(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = vprintf(format, args);
  va_end(args);
  return result;
}

}  // namespace torv
