// The few pieces of the C++ runtime that libc++'s headers reach and that the
// cross build cannot link from a compiled libc++: allocation on ucrtbase's
// malloc and free (the add-on is built without exceptions: a failed
// allocation ends the process), and libc++'s abort hook.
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
void operator delete(void* p, std::size_t) noexcept { free(p); }
void operator delete[](void* p, std::size_t) noexcept { free(p); }

namespace std {
inline namespace __1 {
[[noreturn]] void __libcpp_verbose_abort(const char* format, ...) {
  (void)format;
  abort();
}
}  // namespace __1
}  // namespace std
