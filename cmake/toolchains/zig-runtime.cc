// Linked into the Zig builds' programs and modules, before Zig's static
// libc++abi. The C++ runtime's terminate message names the type of an
// uncaught exception through __cxa_demangle, and the demangler that it would
// pull in is near half of a module's bytes; defined here, the archive's is
// never linked, and such a message names the type in its mangled form.
#include <cstddef>

extern "C" char* __cxa_demangle(const char*, char*, std::size_t*, int* status) {
  if (status != nullptr) *status = -2;  // "not a valid mangled name"
  return nullptr;
}
