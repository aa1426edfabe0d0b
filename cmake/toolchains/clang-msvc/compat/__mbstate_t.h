// As in stdint.h: leave no __need_* request behind for the next <stddef.h>.
#pragma once
#include_next <__mbstate_t.h>
#undef __need_mbstate_t
#undef __need_wint_t
#undef __need_wchar_t
