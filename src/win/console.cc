// proclist's side of the platform on Windows: names and texts are UTF-16. The
// report goes to a console as UTF-16 through WriteConsoleW, and anywhere else
// as UTF-8 through the C runtime's stdout in binary mode, so that its bytes do
// not depend on the mode its descriptor was handed over in (a shell's text
// mode, libuv's binary mode) nor on the C locale.
#include <windows.h>

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdarg.h>
#include <stdio.h>

#include "console.h"
#include "platform.h"

namespace torv {

namespace {

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The C runtime's own wide formatting, where %s takes a wide string, as with
// MSVC. (libstdc++ turns on mingw-w64's C99 printf family, whose wide %s takes
// an 8-bit string; the underscored functions stay the C runtime's.) False,
// with errno set, when the text cannot be formatted.
bool FormatText(std::wstring& text, const wchar_t* format, va_list args) {
  va_list counting;
  va_copy(counting, args);
  const int length = _vscwprintf(format, counting);
  va_end(counting);
  text.assign(length < 0 ? 0 : static_cast<size_t>(length) + 1, L'\0');
  if (length < 0 || _vsnwprintf(&text[0], text.size(), format, args) != length) {
    errno = EINVAL;
    return false;
  }
  text.resize(static_cast<size_t>(length));
  return true;
}

// Standard output's console, or null when it is not one: then the C
// runtime's descriptor is put in binary mode. Decided once, before the first
// write.
HANDLE OutputConsole() {
  static const HANDLE console = []() -> HANDLE {
    const int fd = _fileno(stdout);
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD mode = 0;
    if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0) return handle;
    _setmode(fd, _O_BINARY);
    return nullptr;
  }();
  return console;
}

bool WriteToConsole(HANDLE console, const std::wstring& text) {
  const wchar_t* at = text.data();
  size_t left = text.size();
  while (left > 0) {
    DWORD written = 0;
    if (WriteConsoleW(console, at, static_cast<DWORD>(left), &written, nullptr) == 0 ||
        written == 0)
      return false;
    at += written;
    left -= written;
  }
  return true;
}

}  // namespace

NameString DisplayName(const wchar_t* name) { return name; }

std::wstring ReportText(const wchar_t* text, size_t length) {
  std::wstring out;
  out.reserve(length + 8);
  for (size_t i = 0; i < length; ++i) {
    const wchar_t c = text[i];
    if (c == L'\n') {
      out += L"\r\n";
    } else if (IsHighSurrogate(c) && i + 1 < length && IsLowSurrogate(text[i + 1])) {
      out += c;
      out += text[++i];
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      out += L'?';
    } else {
      out += c;
    }
  }
  return out;
}

std::string ReportBytes(const wchar_t* text, size_t length) {
  const std::wstring wide = ReportText(text, length);
  if (wide.empty()) return std::string();
  // Valid UTF-16 by now, so the system's conversion is exact.
  const int size = static_cast<int>(wide.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(n), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, &bytes[0], n, nullptr, nullptr);
  return bytes;
}

int PrintReport(const wchar_t* format, ...) {
  std::wstring text;
  va_list args;
  va_start(args, format);
  const bool formatted = FormatText(text, format, args);
  va_end(args);
  if (!formatted) return -1;

  const HANDLE console = OutputConsole();
  if (console != nullptr) {
    // The console reports no errno of its own.
    if (!WriteToConsole(console, ReportText(text.data(), text.size()))) {
      errno = EIO;
      return -1;
    }
  } else {
    const std::string bytes = ReportBytes(text.data(), text.size());
    // A short write leaves the C runtime's errno and the stream's error flag.
    if (fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) return -1;
  }
  return static_cast<int>(text.size());
}

}  // namespace torv
