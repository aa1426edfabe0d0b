// The diagnostic lines through the module's own C runtime stdout: written at
// once on a console; on a pipe or a file collected in its buffer and written
// out when the buffer fills or the module is detached at exit.
#include <stdio.h>

#include "platform.h"

namespace torv {

void WriteDiagnosticLines(uint64_t index, uint64_t count, uint64_t mask) {
  printf("%I64u\n", index);
  printf("%I64u\n", count);
  printf("%I64u\n", mask);
  // The mask once more through the standard C99 conversion: the two lines show
  // that the runtime's own %I64u and %llu agree.
  printf("%llu\n", static_cast<unsigned long long>(mask));
}

}  // namespace torv
