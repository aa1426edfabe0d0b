// The C library's texts for errno values, for proclist's warning line and the
// table module's failures.
#include <string.h>

#include "platform.h"
#include "text.h"

namespace torv {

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

}  // namespace torv
