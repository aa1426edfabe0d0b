// The report form of test/tools/reporter.js for the C++ programs that
// tools/windows/check.js runs under Wine: "ok - NAME" or "not ok - NAME"
// with its detail indented below, and the closing line "N passed, N failed".
// Plain C stdio only: hook_test links no C++ runtime library.
#pragma once

#include <stdarg.h>
#include <stdio.h>

namespace torv_test {

#if defined(__GNUC__) || defined(__clang__)
#define TORV_TEST_PRINTF_LIKE(formatIndex, firstArgument) \
  __attribute__((format(printf, formatIndex, firstArgument)))
#else
#define TORV_TEST_PRINTF_LIKE(formatIndex, firstArgument)
#endif

class Report {
 public:
  // Records one check; on failure, the printf-style detail (if any) follows
  // on its own line. Returns ok.
  bool Check(bool ok, const char* name, const char* detailFormat = nullptr, ...) TORV_TEST_PRINTF_LIKE(4, 5);

  // Writes the closing line and flushes (a program may leave by ExitProcess);
  // returns the exit status.
  int End();

 private:
  int passed_ = 0;
  int failed_ = 0;
};

inline bool Report::Check(bool ok, const char* name, const char* detailFormat, ...) {
  if (ok) {
    ++passed_;
    printf("ok - %s\n", name);
    return true;
  }
  ++failed_;
  printf("not ok - %s\n", name);
  if (detailFormat != nullptr) {
    va_list args;
    va_start(args, detailFormat);
    printf("    ");
    vprintf(detailFormat, args);
    printf("\n");
    va_end(args);
  }
  return false;
}

inline int Report::End() {
  printf("%d passed, %d failed\n", passed_, failed_);
  fflush(stdout);
  return failed_ == 0 ? 0 : 1;
}

}  // namespace torv_test
