// Clearing the floating-point fault flags, which the engine does before every
// device load pass and the expressions before every check. The library's
// feclearexcept saves and reloads the whole x87 environment, which costs more
// than the load of a small circuit; clearing the two status words directly
// leaves the same flags behind.
#pragma once

#include <cfenv>

#if defined(__x86_64__) && defined(__SSE2__)
#include <xmmintrin.h>
#endif

inline void ClearFloatingPointFlags() {
#if defined(__x86_64__) && defined(__SSE2__)
    _mm_setcsr(_mm_getcsr() & ~0x3Fu);
    __asm__ volatile("fnclex" ::: "memory");
#else
    std::feclearexcept(FE_ALL_EXCEPT);
#endif
}
