// The diagnostic lines go straight to descriptor 1, one write per line. Node
// makes a piped standard output non-blocking once process.stdout is used;
// the C library's stdout would then drop every line that meets a full pipe.
#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include "decimal.h"
#include "platform.h"

namespace torv {
namespace {

// Writes all of data, waiting for the descriptor when it would block. False
// when the descriptor cannot take it (the reader has gone: EPIPE; Node ignores
// SIGPIPE, so that is an error code, not a signal).
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n >= 0) {
      data += n;
      size -= static_cast<size_t>(n);
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd ready{fd, POLLOUT, 0};
      int r;
      do {
        r = poll(&ready, 1, -1);
      } while (r < 0 && errno == EINTR);
      // POLLERR or POLLHUP also end the wait; the next write tells which.
      if (r < 0) return false;
    } else if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

bool WriteLine(uint64_t value) {
  char line[kDecimalCapacity];
  const int n = FormatDecimal(value, line);
  line[n] = '\n';  // in place of the terminator
  return WriteAll(STDOUT_FILENO, line, static_cast<size_t>(n) + 1);
}

}  // namespace

void WriteDiagnosticLines(uint64_t index, uint64_t count, uint64_t mask) {
  // A reader that has gone away ends this call's writing; the next call tries
  // again.
  WriteLine(index) && WriteLine(count) && WriteLine(mask) && WriteLine(mask);
}

}  // namespace torv
