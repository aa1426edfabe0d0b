// Wine's stddef.h lacks max_align_t (C11), which libc++ needs in C++17.
// No include guard: a first inclusion made for a __need_* request (a C
// header's) leaves libc++'s full <stddef.h> for a later one, which
// <cstddef> checks for; libc++'s and Wine's headers guard themselves.
#include_next <stddef.h>
#if defined(__cplusplus) && !defined(__CLANG_MAX_ALIGN_T_DEFINED)
#include <__stddef_max_align_t.h>
#endif
