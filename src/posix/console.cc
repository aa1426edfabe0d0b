// proclist's side of the platform on Linux and macOS: names are bytes, and
// the report goes out through the C library's narrow stdout.
#include <stdarg.h>
#include <stdio.h>

#include "names.h"
#include "platform.h"

namespace torv {

NameString DisplayName(const char* name) { return TerminalSafe(name); }

int PrintReport(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = vprintf(format, args);
  va_end(args);
  return result;
}

}  // namespace torv
