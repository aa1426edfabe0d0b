// Wine's math.h gives the classification functions only as C macros when the
// compiler claims to be MSVC; libc++'s <cmath> wants C++ functions. Replace
// the macros with overloads on the compiler's builtins.
#pragma once
#include_next <math.h>

#ifdef __cplusplus
// C++ linkage even where math.h is first included inside extern "C" (as
// Node 22's uv.h does).
extern "C++" {
#undef isnan
#undef isinf
#undef isfinite
#undef isnormal
#undef isgreater
#undef isgreaterequal
#undef isless
#undef islessequal
#undef islessgreater
#undef isunordered

#define TORV_COMPAT_CLASSIFY(name, builtin)                                  \
  inline bool name(float x) { return builtin(x); }                          \
  inline bool name(double x) { return builtin(x); }                         \
  inline bool name(long double x) { return builtin(x); }                    \
  template <class T>                                                         \
  inline bool name(T x) { return builtin(static_cast<double>(x)); }
TORV_COMPAT_CLASSIFY(isnan, __builtin_isnan)
TORV_COMPAT_CLASSIFY(isinf, __builtin_isinf)
TORV_COMPAT_CLASSIFY(isfinite, __builtin_isfinite)
TORV_COMPAT_CLASSIFY(isnormal, __builtin_isnormal)
#undef TORV_COMPAT_CLASSIFY

#define TORV_COMPAT_COMPARE(name, builtin)                                   \
  inline bool name(float x, float y) { return builtin(x, y); }              \
  inline bool name(double x, double y) { return builtin(x, y); }            \
  inline bool name(long double x, long double y) { return builtin(x, y); }  \
  template <class T, class U>                                                \
  inline bool name(T x, U y) {                                               \
    return builtin(static_cast<double>(x), static_cast<double>(y));          \
  }
TORV_COMPAT_COMPARE(isgreater, __builtin_isgreater)
TORV_COMPAT_COMPARE(isgreaterequal, __builtin_isgreaterequal)
TORV_COMPAT_COMPARE(isless, __builtin_isless)
TORV_COMPAT_COMPARE(islessequal, __builtin_islessequal)
TORV_COMPAT_COMPARE(islessgreater, __builtin_islessgreater)
TORV_COMPAT_COMPARE(isunordered, __builtin_isunordered)
#undef TORV_COMPAT_COMPARE
}  // extern "C++"
#endif
