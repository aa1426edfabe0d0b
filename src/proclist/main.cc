// proclist: prints every process's executable name, id and parent id.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "process_table.h"
#include "text.h"

#ifdef _WIN32
// Windows names are UTF-16: the report goes out through wide output.
#define TORV_TEXT(s) L##s
#if defined(__MINGW32__)
// libstdc++ turns on mingw-w64's C99 printf family, whose wide %s takes an
// 8-bit string. __ms_wprintf is the C runtime's own wprintf, where %s takes a
// wide string, as with MSVC.
#define TORV_PRINT __ms_wprintf
#else
#define TORV_PRINT wprintf
#endif
#else
#include "names.h"
// Linux names are bytes from the kernel: narrow output. (Wide output in the C
// locale stops at the first non-ASCII character.)
#define TORV_TEXT(s) s
#define TORV_PRINT printf
#endif

namespace {

using torv::NameChar;

// errno of the first output call that failed, or 0.
int writeError = 0;

void Record(int printed) {
  if (printed < 0 && writeError == 0) writeError = errno;
}

// A macro, so that the compiler still checks each format against its arguments.
#define PRINT(...) Record(TORV_PRINT(__VA_ARGS__))

// A name any user can choose reaches the reader's terminal: on Linux its
// control characters and invalid bytes are shown as '?'.
#ifdef _WIN32
const NameChar* Printable(const NameChar* name, std::wstring*) { return name; }
#else
const char* Printable(const char* name, std::string* storage) {
  *storage = torv::TerminalSafe(name);
  return storage->c_str();
}
#endif

void PrintProcess(void*, uint32_t pid, uint32_t parentPid, const NameChar* name) {
  std::basic_string<NameChar> storage;
  PRINT(TORV_TEXT("\n\n====================================================="));
  PRINT(TORV_TEXT("\nPROCESS NAME:  %s"), Printable(name, &storage));
  PRINT(TORV_TEXT("\n-------------------------------------------------------"));
  PRINT(TORV_TEXT("\n  Process ID        = 0x%08X"), static_cast<unsigned>(pid));
  PRINT(TORV_TEXT("\n  Parent process ID = 0x%08X"), static_cast<unsigned>(parentPid));
}

// `code` was read by the walk right after the failure, before any other call.
void PrintLastErrorWarning(void*, const NameChar* what, int32_t code) {
  constexpr size_t kCapacity = 256;
  NameChar text[kCapacity];
  if (torv::SystemErrorText(code, text, kCapacity)) {
    torv::TrimSystemText(text, kCapacity);
  } else {
    text[0] = 0;  // no text for this code: empty parentheses
  }
  PRINT(TORV_TEXT("\n  WARNING: %s failed with error %d (%s)"), what, static_cast<int>(code), text);
}

bool PrintProcessList() {
  return torv::WalkProcessNames({nullptr, PrintProcess, PrintLastErrorWarning});
}

// The report is only as good as its delivery: a write that failed (a full
// disk, a closed descriptor, a reader gone while SIGPIPE is ignored) is an
// error, as in the standard tools. The report's own text stays as it is.
bool ReportDelivered() {
  if (fflush(stdout) != 0 && writeError == 0) writeError = errno;
  if (writeError == 0 && ferror(stdout)) writeError = EIO;
  if (writeError == 0) return true;
  fprintf(stderr, "proclist: write error: %s\n", strerror(writeError));
  return false;
}

}  // namespace

int main() {
  // A warning means the table could not be read: report it in the status too.
  const bool listed = PrintProcessList();
  return ReportDelivered() && listed ? 0 : 1;
}
