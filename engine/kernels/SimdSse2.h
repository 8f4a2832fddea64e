/*
 * Gives the kernel templates their arithmetic at four lanes, using only instructions every x86-64
 * processor has. Floats are one register, while the same four lanes as doubles take two, so the
 * conversions split and join register halves. Where SSE2 has no single instruction, the function
 * is put together from several: fmadd from a product and a sum, select from bitwise operations,
 * towardZero from a trip through integers. As in the AVX2 header, comparisons feed select and
 * bits, and ranges are left to the caller.
 */
#pragma once

// Four-lane vectors for the kernels on any x86-64 processor (SSE2 is part of the architecture).
// Included only by KernelsSse2.cpp.

#include <emmintrin.h>

#include "engine/kernels/KernelInline.h"

#include <cstdint>

namespace pelimor::dsp::sse2
{
struct F
{
    __m128 v;
};
struct I
{
    __m128i v;
};
struct D // four doubles: lanes 0 and 1, 2 and 3
{
    __m128d lo, hi;
};
// Every bit of a lane must be equal, all ones or all zeros, because select combines whole lanes
// bitwise and does not just test the top bit.
struct MF
{
    __m128 v;
};
struct MD
{
    __m128d lo, hi;
};
struct MI
{
    __m128i v;
};

// Selects the four-lane path. Loads and stores accept unaligned addresses but touch four full
// elements, so a shorter remainder needs other handling by the caller.
struct Isa
{
    static constexpr int lanes = 4;
    static constexpr bool nearLookup = false; // no permutes across lanes: every lookup is per lane
    using F = sse2::F;
    using I = sse2::I;
    using D = sse2::D;

    static F load (const float* p) noexcept { return { _mm_loadu_ps (p) }; }
    static void store (float* p, F x) noexcept { _mm_storeu_ps (p, x.v); }
    static F set1 (float x) noexcept { return { _mm_set1_ps (x) }; }

    // Moves the integer bits unchanged; the casts are there for the float signature of the
    // intrinsic.
    static void storeI (int* p, I x) noexcept { _mm_storeu_ps ((float*) p, _mm_castsi128_ps (x.v)); }
    static I set1I (int x) noexcept { return { _mm_set1_epi32 (x) }; }
    static I iotaI() noexcept { return { _mm_setr_epi32 (0, 1, 2, 3) }; }

    static D loadD (const double* p) noexcept { return { _mm_loadu_pd (p), _mm_loadu_pd (p + 2) }; }
    static void storeD (double* p, D x) noexcept
    {
        _mm_storeu_pd (p, x.lo);
        _mm_storeu_pd (p + 2, x.hi);
    }
    static D set1D (double x) noexcept { return { _mm_set1_pd (x), _mm_set1_pd (x) }; }

    // table[index[k]] in every lane k, assembled in registers.
    static F lookup (const float* table, const int* index) noexcept
    {
        return { _mm_setr_ps (table[index[0]], table[index[1]], table[index[2]], table[index[3]]) };
    }
};

inline F operator+ (F a, F b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
inline F operator- (F a, F b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
inline F operator* (F a, F b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
inline F operator/ (F a, F b) noexcept { return { _mm_div_ps (a.v, b.v) }; }
// Rounds after the product and again after the sum, so the last bit can differ from the fused AVX2
// version.
inline F fmadd (F a, F b, F c) noexcept { return { _mm_add_ps (_mm_mul_ps (a.v, b.v), c.v) }; }  // a * b + c
inline F fnmadd (F a, F b, F c) noexcept { return { _mm_sub_ps (c.v, _mm_mul_ps (a.v, b.v)) }; } // c - a * b
// As the instruction defines it, a NaN in either lane gives b's lane; the same holds for max.
inline F min (F a, F b) noexcept { return { _mm_min_ps (a.v, b.v) }; }
inline F max (F a, F b) noexcept { return { _mm_max_ps (a.v, b.v) }; }
inline F abs (F a) noexcept { return { _mm_andnot_ps (_mm_set1_ps (-0.0f), a.v) }; }

inline MF operator> (F a, F b) noexcept { return { _mm_cmpgt_ps (a.v, b.v) }; }
// Keeps a's bits under the ones of the mask and b's bits under the zeros. SSE2 has no blend
// instruction.
inline F select (MF m, F a, F b) noexcept { return { _mm_or_ps (_mm_and_ps (m.v, a.v), _mm_andnot_ps (m.v, b.v)) }; }
// Bit k is lane k, so 15 means that all four lanes are true.
inline int bits (MF m) noexcept { return _mm_movemask_ps (m.v); }

// x where it is finite, else 0: x - x is 0 only for finite x.
inline F finiteOrZero (F x) noexcept { return { _mm_and_ps (x.v, _mm_cmpeq_ps (_mm_sub_ps (x.v, x.v), _mm_setzero_ps())) }; }

// Lanes move up by 1 or 2 (towards the last lane); zeros come in at lane 0.
inline F shiftUp1 (F x) noexcept { return { _mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (x.v), 4)) }; }
// The shift counts bytes, so 8 is two lanes: 1, 2, 3, 4 become 0, 0, 1, 2. Adding a vector to its
// shift by 1 and that sum to its shift by 2 gives running sums, four ones becoming 1, 2, 3, 4.
inline F shiftUp2 (F x) noexcept { return { _mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (x.v), 8)) }; }

// 0xff names lane 3 for all four places.
inline F broadcastLast (F x) noexcept { return { _mm_shuffle_ps (x.v, x.v, 0xff) }; }

inline I operator+ (I a, I b) noexcept { return { _mm_add_epi32 (a.v, b.v) }; }
inline I operator- (I a, I b) noexcept { return { _mm_sub_epi32 (a.v, b.v) }; }
inline I operator& (I a, I b) noexcept { return { _mm_and_si128 (a.v, b.v) }; }
inline I operator| (I a, I b) noexcept { return { _mm_or_si128 (a.v, b.v) }; }
inline MI operator== (I a, I b) noexcept { return { _mm_cmpeq_epi32 (a.v, b.v) }; }
inline int bits (MI m) noexcept { return _mm_movemask_ps (_mm_castsi128_ps (m.v)); }
inline MF asFloatMask (MI m) noexcept { return { _mm_castsi128_ps (m.v) }; }
// Places an integer in a float's exponent field, above the 23 mantissa bits: 127 << 23 is 1.0f.
inline I shiftLeft23 (I a) noexcept { return { _mm_slli_epi32 (a.v, 23) }; }
inline I shiftRight23 (I a) noexcept { return { _mm_srli_epi32 (a.v, 23) }; }

inline int firstLane (I x) noexcept { return _mm_cvtsi128_si32 (x.v); }
// Only lane 0 can be moved out directly, so lane 3 is copied there first.
inline int lastLane (I x) noexcept { return _mm_cvtsi128_si32 (_mm_shuffle_epi32 (x.v, 0xff)); }
// Rounds toward zero; NaN and values outside 32 bits give the smallest int.
inline I truncate (F x) noexcept { return { _mm_cvttps_epi32 (x.v) }; }
// Follows the current rounding mode, by default ties to even, unlike truncate.
inline I roundToInt (F x) noexcept { return { _mm_cvtps_epi32 (x.v) }; }
inline F toFloat (I x) noexcept { return { _mm_cvtepi32_ps (x.v) }; }
inline I asBits (F x) noexcept { return { _mm_castps_si128 (x.v) }; }
inline F fromBits (I x) noexcept { return { _mm_castsi128_ps (x.v) }; }

inline D operator+ (D a, D b) noexcept { return { _mm_add_pd (a.lo, b.lo), _mm_add_pd (a.hi, b.hi) }; }
inline D operator- (D a, D b) noexcept { return { _mm_sub_pd (a.lo, b.lo), _mm_sub_pd (a.hi, b.hi) }; }
inline D operator* (D a, D b) noexcept { return { _mm_mul_pd (a.lo, b.lo), _mm_mul_pd (a.hi, b.hi) }; }
inline D operator/ (D a, D b) noexcept { return { _mm_div_pd (a.lo, b.lo), _mm_div_pd (a.hi, b.hi) }; }
inline D fmadd (D a, D b, D c) noexcept
{
    return { _mm_add_pd (_mm_mul_pd (a.lo, b.lo), c.lo), _mm_add_pd (_mm_mul_pd (a.hi, b.hi), c.hi) };
}
inline D abs (D a) noexcept
{
    const __m128d sign = _mm_set1_pd (-0.0);
    return { _mm_andnot_pd (sign, a.lo), _mm_andnot_pd (sign, a.hi) };
}
inline D max (D a, D b) noexcept { return { _mm_max_pd (a.lo, b.lo), _mm_max_pd (a.hi, b.hi) }; }
inline MD operator> (D a, D b) noexcept { return { _mm_cmpgt_pd (a.lo, b.lo), _mm_cmpgt_pd (a.hi, b.hi) }; }
inline MD operator== (D a, D b) noexcept { return { _mm_cmpeq_pd (a.lo, b.lo), _mm_cmpeq_pd (a.hi, b.hi) }; }
inline D select (MD m, D a, D b) noexcept
{
    return { _mm_or_pd (_mm_and_pd (m.lo, a.lo), _mm_andnot_pd (m.lo, b.lo)),
             _mm_or_pd (_mm_and_pd (m.hi, a.hi), _mm_andnot_pd (m.hi, b.hi)) };
}
// The upper pair moves up by 2 bits to keep bit k for lane k: true lanes 0 and 3 give 1 + 8 = 9.
inline int bits (MD m) noexcept { return _mm_movemask_pd (m.lo) | (_mm_movemask_pd (m.hi) << 2); }

// The conversion reads just the lower two floats, so movehl first brings lanes 2 and 3 down.
inline D widen (F x) noexcept { return { _mm_cvtps_pd (x.v), _mm_cvtps_pd (_mm_movehl_ps (x.v, x.v)) }; }
// Each conversion leaves its two floats in the lower half of a register; movelh puts the second
// pair above the first.
inline F narrow (D x) noexcept { return { _mm_movelh_ps (_mm_cvtpd_ps (x.lo), _mm_cvtpd_ps (x.hi)) }; }
// Both conversions leave two ints in the lower 64 bits, which are joined here in lane order.
inline I truncate (D x) noexcept { return { _mm_unpacklo_epi64 (_mm_cvttpd_epi32 (x.lo), _mm_cvttpd_epi32 (x.hi)) }; }
// Shifting by 8 bytes brings lanes 2 and 3 down to where the conversion reads.
inline D toDouble (I x) noexcept { return { _mm_cvtepi32_pd (x.v), _mm_cvtepi32_pd (_mm_srli_si128 (x.v, 8)) }; }
// SSE2 has no rounding instruction for doubles, so the fraction is dropped by converting to int
// and back.
inline D towardZero (D x) noexcept { return toDouble (truncate (x)); } // |x| < 2^31

// Lanes move up by one; `first` comes in at lane 0.
inline D shiftIn (D x, double first) noexcept
{
    // The second shuffle takes lane 1 from x.lo and lane 2 from x.hi, carrying a lane across the
    // registers. With lanes 1 to 4 and first = 9 the result is 9, 1, 2, 3.
    return { _mm_shuffle_pd (_mm_set_sd (first), x.lo, 0), _mm_shuffle_pd (x.lo, x.hi, 1) };
}

// exp (z) for -700 <= z <= 0 (the caller limits z), to about one unit in the last place.
inline __m128d expNonPositive (__m128d z) noexcept
{
    const __m128d magic = _mm_set1_pd (6755399441055744.0); // 1.5 * 2^52: rounds to an integer
    // Writes exp (z) as 2^k * exp (r), with k the integer nearest z / ln 2. For z = -2 the
    // quotient is -2.885, so k = -3, r = 0.0794 and the result is 1.0827 / 8 = 0.1353.
    const __m128d shifted = _mm_add_pd (_mm_mul_pd (z, _mm_set1_pd (1.4426950408889634)), magic);
    // Taking magic away again leaves the rounded integer; this depends on the compiler not
    // cancelling the addition.
    const __m128d k = _mm_sub_pd (shifted, magic);
    // The product is rounded on its own here, so this leading part of ln 2 has enough trailing
    // zero bits for k times it to be exact. The next line takes off the rest of ln 2.
    __m128d r = _mm_sub_pd (z, _mm_mul_pd (k, _mm_set1_pd (6.93147180369123816490e-01)));
    r = _mm_sub_pd (r, _mm_mul_pd (k, _mm_set1_pd (1.90821492927058770002e-10)));

    // Taylor series to r^13 / 13!: |r| <= 0.35 leaves under 1e-17.
    static constexpr double coefficients[] = { 1.0 / 479001600.0, 1.0 / 39916800.0, 1.0 / 3628800.0,
                                               1.0 / 362880.0,    1.0 / 40320.0,    1.0 / 5040.0,
                                               1.0 / 720.0,       1.0 / 120.0,      1.0 / 24.0,
                                               1.0 / 6.0,         0.5,              1.0,
                                               1.0 };
    // Horner's scheme starts at 1 / 13!, and the table has to run on from 1 / 12! down to the
    // constant term, since its order alone decides which power a coefficient gets.
    __m128d p = _mm_set1_pd (1.0 / 6227020800.0);
    for (double c : coefficients)
        p = _mm_add_pd (_mm_mul_pd (p, r), _mm_set1_pd (c));

    // 2^k from the integer in the low bits of `shifted`.
    const __m128i integer = _mm_sub_epi64 (_mm_castpd_si128 (shifted), _mm_castpd_si128 (magic));
    // 1023 is the exponent bias of a double and 52 its mantissa width: k = -3 gives 1020 << 52,
    // the bits of 0.125. Below the limit for z the field would run out and the scale would no
    // longer be a power of two.
    const __m128i scale = _mm_slli_epi64 (_mm_add_epi64 (integer, _mm_set1_epi64x (1023)), 52);
    return _mm_mul_pd (p, _mm_castsi128_pd (scale));
}

inline D expNonPositive (D z) noexcept { return { expNonPositive (z.lo), expNonPositive (z.hi) }; }

// Four neighbours src[index - 1 .. index + 2] of every lane's index, as four vectors.
PELIMOR_KERNEL_INLINE void fetchNeighbours (const float* src, const int* index, F out[4]) noexcept
{
    // One row per lane, holding its four neighbours. The reads start one element before the index,
    // so index 0 needs a readable element ahead of src.
    __m128 r0 = _mm_loadu_ps (src + index[0] - 1);
    __m128 r1 = _mm_loadu_ps (src + index[1] - 1);
    __m128 r2 = _mm_loadu_ps (src + index[2] - 1);
    __m128 r3 = _mm_loadu_ps (src + index[3] - 1);
    // Turns rows of lanes into rows of taps: for indices 10, 20, 30, 40, r0 becomes src[9],
    // src[19], src[29], src[39].
    _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
    out[0].v = r0;
    out[1].v = r1;
    out[2].v = r2;
    out[3].v = r3;
}
} // namespace pelimor::dsp::sse2
