// proclist's side of the platform on Windows: names and texts are UTF-16, and
// the report goes out through the C runtime's wide output.
#include <windows.h>

#include <stdarg.h>
#include <stdio.h>
#include <wchar.h>

#include "platform.h"
#include "text.h"

namespace torv {

NameString DisplayName(const wchar_t* name) { return name; }

NameString SystemErrorText(int32_t code) {
  const DWORD kFlags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;  // 0x1200
  const DWORD kLanguage = MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT);                // 0x0400
  wchar_t text[256];
  // Zero characters written: no text for this code, and the buffer was not
  // filled.
  if (FormatMessageW(kFlags, nullptr, static_cast<DWORD>(code), kLanguage, text, 256, nullptr) == 0)
    return NameString();
  TrimSystemText(text, 256);
  return text;
}

int PrintReport(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
#if defined(__MINGW32__)
  // libstdc++ turns on mingw-w64's C99 printf family, whose wide %s takes an
  // 8-bit string. __ms_vwprintf is the C runtime's own, where %s takes a wide
  // string, as with MSVC.
  const int result = __ms_vwprintf(format, args);
#else
  const int result = vwprintf(format, args);
#endif
  va_end(args);
  return result;
}

}  // namespace torv
