// The C++ runtime pieces that the modules' code reaches and that the cross
// build cannot link from a compiled libc++: allocation on ucrtbase's malloc
// and free, the library's abort with a message, and the string types that
// it instantiates once for everyone (std::wstring: names and texts on
// Windows; std::string: node-addon-api's texts). The modules are built without exceptions: a failed allocation,
// and whatever would have thrown, ends the process.
#include <stdlib.h>

#include <cstddef>
#include <new>
#include <string>

void* operator new(std::size_t size) {
  void* p = malloc(size == 0 ? 1 : size);
  if (p == nullptr) abort();
  return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }

namespace std {
inline namespace __1 {

void __libcpp_verbose_abort(const char*, ...) { abort(); }

}  // namespace __1
}  // namespace std

// The linker keeps only the members that a module calls.
template class std::basic_string<wchar_t>;
template class std::basic_string<char>;
