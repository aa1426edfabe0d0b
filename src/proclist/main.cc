// proclist: prints every process's executable name, id and parent id.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform.h"

namespace {

using torv::NameChar;
using torv::WalkStep;

// errno of the first output call that failed, or 0.
int writeError = 0;

void Record(int printed) {
  if (printed < 0 && writeError == 0) writeError = errno;
}

// A macro, so that the compiler still checks each format against its arguments.
#define PRINT(...) Record(torv::PrintReport(__VA_ARGS__))

// The report names a failed step by the Windows service's call, on every
// platform.
const NameChar* StepName(WalkStep step) {
  switch (step) {
    case WalkStep::kOpenTable:
      return TORV_TEXT("CreateToolhelp32Snapshot (of processes)");
    case WalkStep::kFirstEntry:
      return TORV_TEXT("Process32First");
  }
  return TORV_TEXT("?");
}

class ReportPrinter final : public torv::ProcessWalkSink {
 public:
  void OnProcess(uint32_t pid, uint32_t parentPid, const NameChar* name) override {
    // A name any user can choose reaches the reader's terminal.
    const torv::NameString shown = torv::DisplayName(name);
    PRINT(TORV_TEXT("\n\n====================================================="));
    PRINT(TORV_TEXT("\nPROCESS NAME:  %s"), shown.c_str());
    PRINT(TORV_TEXT("\n-------------------------------------------------------"));
    PRINT(TORV_TEXT("\n  Process ID        = 0x%08X"), static_cast<unsigned>(pid));
    PRINT(TORV_TEXT("\n  Parent process ID = 0x%08X"), static_cast<unsigned>(parentPid));
  }

  // `code` was read by the walk right after the failure, before any other call.
  void OnFailure(WalkStep step, int32_t code) override {
    const torv::NameString text = torv::SystemErrorText(code);  // empty parentheses when none
    PRINT(TORV_TEXT("\n  WARNING: %s failed with error %d (%s)"), StepName(step),
          static_cast<int>(code), text.c_str());
  }
};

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
  ReportPrinter printer;
  // A warning means the table could not be read: report it in the status too.
  const bool listed = torv::WalkProcessNames(printer);
  return ReportDelivered() && listed ? 0 : 1;
}
