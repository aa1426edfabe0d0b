// Wine's stddef.h lacks max_align_t (C11), which libc++ needs in C++17.
#pragma once
#include_next <stddef.h>
#if defined(__cplusplus) && !defined(__CLANG_MAX_ALIGN_T_DEFINED)
#include <__stddef_max_align_t.h>
#endif
