// The C++ runtime pieces that the add-on's code reaches and that the cross
// build cannot link from a compiled libc++: allocation on ucrtbase's malloc
// and free. The add-on is built without exceptions: a failed allocation ends
// the process.
#include <stdlib.h>

#include <cstddef>
#include <new>

void* operator new(std::size_t size) {
  void* p = malloc(size == 0 ? 1 : size);
  if (p == nullptr) abort();
  return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
