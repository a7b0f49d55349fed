// Four doubles in one 256-bit vector, for the channel equations that carry a
// value and its three derivatives together and are built a second time for
// processors that have such vectors.
#pragma once

typedef double Lanes4 __attribute__((vector_size(32)));

// The 256-bit forms of a splat and of a lane-0 replacement are written out:
// the helpers are inlined into the one function built for such vectors, but
// the compiler has already lowered their vector code for the baseline
// processor, which builds a splat from two halves and a lane-0 replacement
// through the lower half (two instructions each, where one does). Moves only,
// so the numbers are the same. Whatever holds 256-bit lanes must therefore be
// inlined there too, in unoptimised builds as well.
inline __attribute__((always_inline)) Lanes4 SplatLanes4(double s) {
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
    // A constant stays a constant vector, which the compiler reads from
    // memory in one instruction.
    if (!__builtin_constant_p(s)) {
        Lanes4 out;
        asm("vbroadcastsd %x1, %0" : "=x"(out) : "x"(s));
        return out;
    }
#endif
    return Lanes4{s, s, s, s};
}
// Lane 0 of `lanes` replaced by `value`.
inline __attribute__((always_inline)) Lanes4 WithLane0(Lanes4 lanes, double value) {
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
    Lanes4 out;
    asm("vblendpd $1, %t2, %1, %0" : "=x"(out) : "x"(lanes), "x"(value));
    return out;
#else
    lanes[0] = value;
    return lanes;
#endif
}
