// The system's texts for GetLastError codes, for proclist's warning line and
// the table module's failures.
#include <windows.h>

#include "platform.h"
#include "text.h"

namespace torv {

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

}  // namespace torv
