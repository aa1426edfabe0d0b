// The one interface between the code every platform shares (the add-on's
// glue, proclist) and each platform's folder (src/linux, src/win). No V8
// types here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace torv {

// --- the add-on (process_table.cc, diagnostic_lines.cc) ----------------------

// pid, parent pid, pid, parent pid, ... in the order the system yields them.
using ProcessPairList = std::vector<uint32_t>;

// Pairs of every process of the live table; empty when the table cannot be read.
ProcessPairList CollectProcessPairs();

// Writes CreateAffinityMask's four diagnostic lines to the process's standard
// output: index, count, mask, mask, each a bare decimal number and a line feed.
// A line that cannot be written is dropped; nothing is reported.
void WriteDiagnosticLines(uint64_t index, uint64_t count, uint64_t mask);

// --- proclist (process_table.cc, console.cc) ------------------------------------

// Names and report text: UTF-16 on Windows, the kernel's bytes on Linux.
#ifdef _WIN32
using NameChar = wchar_t;
#define TORV_TEXT(s) L##s
#define TORV_PRINTF_LIKE
#else
using NameChar = char;
#define TORV_TEXT(s) s
#define TORV_PRINTF_LIKE __attribute__((format(printf, 1, 2)))
#endif
using NameString = std::basic_string<NameChar>;

// The step of the walk that failed.
enum class WalkStep {
  kOpenTable,   // the process table could not be opened
  kFirstEntry,  // it holds no readable entry
};

// Receives the walk of the process table with names.
class ProcessWalkSink {
 public:
  virtual void OnProcess(uint32_t pid, uint32_t parentPid, const NameChar* name) = 0;
  // `code` is the system's error code (GetLastError, errno), read right after
  // the failure.
  virtual void OnFailure(WalkStep step, int32_t code) = 0;

 protected:
  ~ProcessWalkSink() = default;
};

// Walks the table with each process's executable name. True when the first
// entry was read and the walk ran to its end; false after OnFailure.
bool WalkProcessNames(ProcessWalkSink& sink);

// A name as it may be shown to a person: on Linux every character that could
// steer a terminal becomes '?'; on Windows it is shown as it is.
NameString DisplayName(const NameChar* name);

// The system's text for an error code, cut to its first line without
// trailing full stops and blanks; empty when the system has none.
NameString SystemErrorText(int32_t code);

// Formatted output to standard output in the platform's report form: bytes
// on Linux; on Windows a wide format (%s takes a wide string) whose text,
// with CR LF line ends, reaches a console as UTF-16 and anything else as
// UTF-8 (src/win/console.h). Negative, with errno set, when not written.
int PrintReport(const NameChar* format, ...) TORV_PRINTF_LIKE;

}  // namespace torv
