// Wine's stdint.h leaves __need_wint_t and __need_wchar_t defined, which
// makes later <stddef.h> inclusions define only those types.
#pragma once
#include_next <stdint.h>
#undef __need_wint_t
#undef __need_wchar_t
