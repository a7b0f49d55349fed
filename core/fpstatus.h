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

// The fault flags either unit shows (the SSE bits: invalid, denormal, zero
// divide, overflow, underflow, inexact; the x87 word has the same bits).
inline unsigned FloatingPointFaults() {
#if defined(__x86_64__) && defined(__SSE2__)
    unsigned short x87;
    __asm__ volatile("fnstsw %0" : "=m"(x87));
    return (_mm_getcsr() | x87) & 0x3Fu;
#else
    return static_cast<unsigned>(std::fetestexcept(FE_ALL_EXCEPT));
#endif
}

// Raises `faults` (as FloatingPointFaults gives them) on this thread, as if
// its own operations had raised them; with the faults masked nothing traps.
inline void RaiseFloatingPointFaults(unsigned faults) {
#if defined(__x86_64__) && defined(__SSE2__)
    _mm_setcsr(_mm_getcsr() | (faults & 0x3Fu));
#else
    std::feraiseexcept(static_cast<int>(faults));
#endif
}

// numerator / divisor, or 0 for a zero divisor, never raising the zero-divide
// flag a run checks. The optimizer is free to compute both arms of a plain
// `divisor != 0 ? numerator / divisor : 0`, and does so when it handles two
// such quotients at once in one vector division, which then divides by the
// zero it was guarded against. The division here only ever sees a non-zero
// divisor; the empty asm hides where it came from, so the optimizer cannot
// fold the guard back into the division.
inline double QuotientOrZero(double numerator, double divisor) {
    double nonZero = divisor != 0 ? divisor : 1.0;
#if defined(__x86_64__) && defined(__SSE2__)
    __asm__("" : "+x"(nonZero));
#endif
    return divisor != 0 ? numerator / nonZero : 0.0;
}

// Work done on the caller's thread that is not the caller's arithmetic (the
// windows painting and serving events between the points of a run) leaves
// the fault flags as it found them: a run reads them as its own overflows and
// invalid operations, and a flag a repaint raised would fail it.
class KeptFloatingPointFaults {
public:
    KeptFloatingPointFaults() : faults_(FloatingPointFaults()) {}
    ~KeptFloatingPointFaults() {
        ClearFloatingPointFlags();
        RaiseFloatingPointFaults(faults_);
    }
    KeptFloatingPointFaults(const KeptFloatingPointFaults&) = delete;
    KeptFloatingPointFaults& operator=(const KeptFloatingPointFaults&) = delete;

private:
    unsigned faults_;
};

// The rounding, masks and flush settings of this thread, and setting them
// on another (the fault flags are left as they are).
inline unsigned FloatingPointControl() {
#if defined(__x86_64__) && defined(__SSE2__)
    unsigned short x87;
    __asm__ volatile("fnstcw %0" : "=m"(x87));
    return (static_cast<unsigned>(x87) << 16) | (_mm_getcsr() & ~0x3Fu & 0xFFFFu);
#else
    return static_cast<unsigned>(std::fegetround());
#endif
}
inline void SetFloatingPointControl(unsigned control) {
#if defined(__x86_64__) && defined(__SSE2__)
    if (FloatingPointControl() == control) return;
    const unsigned short x87 = static_cast<unsigned short>(control >> 16);
    __asm__ volatile("fldcw %0" : : "m"(x87));
    _mm_setcsr((_mm_getcsr() & 0x3Fu) | (control & 0xFFFFu));
#else
    std::fesetround(static_cast<int>(control));
#endif
}
