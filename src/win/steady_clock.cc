// The clock of a table's read time.
#include <windows.h>

#include "platform.h"

namespace torv {

double SteadyMs() {
  LARGE_INTEGER count;
  LARGE_INTEGER frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(count.QuadPart) * 1000 / static_cast<double>(frequency.QuadPart);
}

}  // namespace torv
