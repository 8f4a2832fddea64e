/*
 * Lets the kernel templates run one sample at a time by giving them the vector operations at width
 * one, each an ordinary C++ expression on a wrapped number. With a single lane, the first and the
 * last lane are the same, so broadcastLast returns its argument and bits is 0 or 1. The wrappers
 * keep float, double, integer and mask overloads apart just as the SSE2 and AVX2 types do. Lane
 * shifts within F are absent, since there is no second lane to move to.
 */
#pragma once

// One-lane "vectors" for the kernels: the portable path, plain single and double precision.
// Included only by KernelsScalar.cpp.

#include <cmath>
#include "engine/kernels/KernelInline.h"

#include <cstdint>
#include <cstring>

namespace pelimor::dsp::scalar
{
struct F
{
    float v;
};
struct I
{
    int32_t v;
};
struct D
{
    double v;
};
// Distinct from MD and MI although all three hold a bool, so that code written for this path also
// respects the mask types of the vector paths.
struct MF
{
    bool v;
};
struct MD
{
    bool v;
};
struct MI
{
    bool v;
};

// Selects the one-lane path. A loop that advances by `lanes` visits each sample singly, and iotaI
// is just the offset 0.
struct Isa
{
    static constexpr int lanes = 1;
    static constexpr bool nearLookup = false;
    using F = scalar::F;
    using I = scalar::I;
    using D = scalar::D;

    static F load (const float* p) noexcept { return { *p }; }
    static void store (float* p, F x) noexcept { *p = x.v; }
    static F set1 (float x) noexcept { return { x }; }

    static void storeI (int* p, I x) noexcept { *p = x.v; }
    static I set1I (int x) noexcept { return { x }; }
    static I iotaI() noexcept { return { 0 }; }

    static D loadD (const double* p) noexcept { return { *p }; }
    static void storeD (double* p, D x) noexcept { *p = x.v; }
    static D set1D (double x) noexcept { return { x }; }
    static F lookup (const float* table, const int* index) noexcept { return { table[index[0]] }; }
};

inline F operator+ (F a, F b) noexcept { return { a.v + b.v }; }
inline F operator- (F a, F b) noexcept { return { a.v - b.v }; }
inline F operator* (F a, F b) noexcept { return { a.v * b.v }; }
inline F operator/ (F a, F b) noexcept { return { a.v / b.v }; }
// Written as two operations instead of std::fma, which can be a slow library call on processors
// without the instruction.
inline F fmadd (F a, F b, F c) noexcept { return { a.v * b.v + c.v }; }
inline F fnmadd (F a, F b, F c) noexcept { return { c.v - a.v * b.v }; }
// A NaN on either side makes the comparison false, and a comes back; max does the same.
inline F min (F a, F b) noexcept { return { b.v < a.v ? b.v : a.v }; }
inline F max (F a, F b) noexcept { return { a.v < b.v ? b.v : a.v }; }
inline F abs (F a) noexcept { return { std::fabs (a.v) }; }

inline MF operator> (F a, F b) noexcept { return { a.v > b.v }; }
inline F select (MF m, F a, F b) noexcept { return m.v ? a : b; }
inline int bits (MF m) noexcept { return m.v ? 1 : 0; }

// Infinity and NaN both give NaN for x - x, which never equals 0, so they become 0.
inline F finiteOrZero (F x) noexcept { return { x.v - x.v == 0.0f ? x.v : 0.0f }; }
inline F broadcastLast (F x) noexcept { return x; }

// Signed addition: the sum must stay within 32 bits, as overflow is undefined here.
inline I operator+ (I a, I b) noexcept { return { a.v + b.v }; }
inline I operator- (I a, I b) noexcept { return { a.v - b.v }; }
inline I operator& (I a, I b) noexcept { return { a.v & b.v }; }
inline I operator| (I a, I b) noexcept { return { a.v | b.v }; }
inline MI operator== (I a, I b) noexcept { return { a.v == b.v }; }
inline int bits (MI m) noexcept { return m.v ? 1 : 0; }
inline MF asFloatMask (MI m) noexcept { return { m.v }; }
// Goes through unsigned so that bits may move into the sign position; in shiftRight23 the same
// cast makes zeros come in from the left.
inline I shiftLeft23 (I a) noexcept { return { (int32_t) ((uint32_t) a.v << 23) }; }
inline I shiftRight23 (I a) noexcept { return { (int32_t) ((uint32_t) a.v >> 23) }; }

inline int firstLane (I x) noexcept { return x.v; }
inline int lastLane (I x) noexcept { return x.v; }
// x must fit into 32 bits, since the cast is undefined for NaN and larger values.
inline I truncate (F x) noexcept { return { (int32_t) x.v }; }
// nearbyint follows the current rounding mode, by default ties to even, as the vector conversions
// do: 2.5 gives 2, where std::round would give 3.
inline I roundToInt (F x) noexcept { return { (int32_t) std::nearbyint (x.v) }; }
inline F toFloat (I x) noexcept { return { (float) x.v }; }
inline I asBits (F x) noexcept
{
    I out;
    // memcpy reads the float's bits without breaking the aliasing rules that a pointer cast would.
    std::memcpy (&out.v, &x.v, sizeof (float));
    return out;
}
inline F fromBits (I x) noexcept
{
    F out;
    std::memcpy (&out.v, &x.v, sizeof (float));
    return out;
}

inline D operator+ (D a, D b) noexcept { return { a.v + b.v }; }
inline D operator- (D a, D b) noexcept { return { a.v - b.v }; }
inline D operator* (D a, D b) noexcept { return { a.v * b.v }; }
inline D operator/ (D a, D b) noexcept { return { a.v / b.v }; }
inline D fmadd (D a, D b, D c) noexcept { return { a.v * b.v + c.v }; }
inline D abs (D a) noexcept { return { std::fabs (a.v) }; }
inline D max (D a, D b) noexcept { return { a.v < b.v ? b.v : a.v }; }
inline MD operator> (D a, D b) noexcept { return { a.v > b.v }; }
inline MD operator== (D a, D b) noexcept { return { a.v == b.v }; }
inline D select (MD m, D a, D b) noexcept { return m.v ? a : b; }
inline int bits (MD m) noexcept { return m.v ? 1 : 0; }

inline D widen (F x) noexcept { return { (double) x.v }; }
inline F narrow (D x) noexcept { return { (float) x.v }; }
inline I truncate (D x) noexcept { return { (int32_t) x.v }; }
inline D toDouble (I x) noexcept { return { (double) x.v }; }
inline D towardZero (D x) noexcept { return { (double) (int32_t) x.v }; } // |x| < 2^31
// The only lane is replaced, so nothing of the old vector remains.
inline D shiftIn (D, double first) noexcept { return { first }; }

// std::exp goes to 0 by itself for very negative z; the limit of -700 matters only to the vector
// versions.
inline D expNonPositive (D z) noexcept { return { std::exp (z.v) }; }

PELIMOR_KERNEL_INLINE void fetchNeighbours (const float* src, const int* index, F out[4]) noexcept
{
    // Reads from one element before the index to two after it, and all four must be readable.
    const float* const x = src + index[0];
    out[0].v = x[-1];
    out[1].v = x[0];
    out[2].v = x[1];
    out[3].v = x[2];
}
} // namespace pelimor::dsp::scalar
