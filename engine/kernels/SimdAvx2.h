#pragma once

// Eight-lane vectors for the kernels on processors with AVX2 and FMA. Included only by
// KernelsAvx2.cpp, inside its avx2/fma target region, so nothing here reaches other code.

#include <immintrin.h>

#include "engine/kernels/KernelInline.h"

#include <cstdint>

namespace pelimor::dsp::avx2
{
struct F
{
    __m256 v;
};
struct I
{
    __m256i v;
};
struct D // eight doubles: lanes 0 to 3 and 4 to 7
{
    __m256d lo, hi;
};
struct MF
{
    __m256 v;
};
struct MD
{
    __m256d lo, hi;
};
struct MI
{
    __m256i v;
};

// Template argument that fixes the width of a kernel. It holds the lane count, the vector types
// and the functions whose arguments alone could not tell one width from another, such as set1 and
// iotaI.
struct Isa
{
    static constexpr int lanes = 8;
    static constexpr bool nearLookup = true; // lookupNear exists
    using F = avx2::F;
    using I = avx2::I;
    using D = avx2::D;

    // Unaligned load, so p may be any float address, but all eight floats from p on must be
    // readable.
    static F load (const float* p) noexcept { return { _mm256_loadu_ps (p) }; }
    static void store (float* p, F x) noexcept { _mm256_storeu_ps (p, x.v); }
    static F set1 (float x) noexcept { return { _mm256_set1_ps (x) }; }

    // The casts only satisfy the intrinsic's float signature; the integer bits reach memory
    // unconverted.
    static void storeI (int* p, I x) noexcept { _mm256_storeu_ps ((float*) p, _mm256_castsi256_ps (x.v)); }
    static I set1I (int x) noexcept { return { _mm256_set1_epi32 (x) }; }
    // Lane k holds k, so adding set1I (16) numbers the lanes 16 to 23.
    static I iotaI() noexcept { return { _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7) }; }

    static D loadD (const double* p) noexcept { return { _mm256_loadu_pd (p), _mm256_loadu_pd (p + 4) }; }
    static void storeD (double* p, D x) noexcept
    {
        _mm256_storeu_pd (p, x.lo);
        _mm256_storeu_pd (p + 4, x.hi);
    }
    static D set1D (double x) noexcept { return { _mm256_set1_pd (x), _mm256_set1_pd (x) }; }

    // table[index[k]] in every lane k, assembled in registers.
    static F lookup (const float* table, const int* index) noexcept
    {
        // Eight separate loads, so the indices may be far apart, repeated or in any order. They
        // come from memory, where storeI can put them.
        return { _mm256_setr_ps (table[index[0]], table[index[1]], table[index[2]], table[index[3]], table[index[4]],
                                 table[index[5]], table[index[6]], table[index[7]]) };
    }
};

inline F operator+ (F a, F b) noexcept { return { _mm256_add_ps (a.v, b.v) }; }
inline F operator- (F a, F b) noexcept { return { _mm256_sub_ps (a.v, b.v) }; }
inline F operator* (F a, F b) noexcept { return { _mm256_mul_ps (a.v, b.v) }; }
inline F operator/ (F a, F b) noexcept { return { _mm256_div_ps (a.v, b.v) }; }
// Fused: the product is not rounded before the addition, so the last bit can differ from the SSE2
// path, which rounds twice.
inline F fmadd (F a, F b, F c) noexcept { return { _mm256_fmadd_ps (a.v, b.v, c.v) }; }  // a * b + c
inline F fnmadd (F a, F b, F c) noexcept { return { _mm256_fnmadd_ps (a.v, b.v, c.v) }; } // c - a * b
// Argument order matters here and in max: if either lane is NaN, the result is b's lane.
inline F min (F a, F b) noexcept { return { _mm256_min_ps (a.v, b.v) }; }
inline F max (F a, F b) noexcept { return { _mm256_max_ps (a.v, b.v) }; }
// -0.0f has only the sign bit set, and andnot clears that bit: -2.5 becomes 2.5.
inline F abs (F a) noexcept { return { _mm256_andnot_ps (_mm256_set1_ps (-0.0f), a.v) }; }

// An ordered comparison: a lane with a NaN on either side is false.
inline MF operator> (F a, F b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_GT_OQ) }; }
// blendv takes its second operand where the mask is set, hence b before a.
inline F select (MF m, F a, F b) noexcept { return { _mm256_blendv_ps (b.v, a.v, m.v) }; }
// Bit k is lane k: true lanes 0 and 3 give 9, all lanes true give 255.
inline int bits (MF m) noexcept { return _mm256_movemask_ps (m.v); }

// x where it is finite, else 0: x - x is 0 only for finite x.
inline F finiteOrZero (F x) noexcept
{
    // Infinity minus infinity and NaN minus NaN are both NaN, which the ordered comparison reports
    // as unequal to 0. The mask is then zero and the lane becomes +0.
    const __m256 finite = _mm256_cmp_ps (_mm256_sub_ps (x.v, x.v), _mm256_setzero_ps(), _CMP_EQ_OQ);
    return { _mm256_and_ps (x.v, finite) };
}

// Lanes move up by 1, 2 or 4 (towards the last lane); zeros come in at lane 0.
inline F shiftUp1 (F x) noexcept
{
    // A full permute, because the byte shifts of AVX2 do not carry from one 128-bit half to the
    // other. Lanes 1 to 8 become 0 to 7; index 0 for the first lane is a filler that the blend
    // overwrites.
    const __m256 moved = _mm256_permutevar8x32_ps (x.v, _mm256_setr_epi32 (0, 0, 1, 2, 3, 4, 5, 6));
    return { _mm256_blend_ps (moved, _mm256_setzero_ps(), 0x01) };
}
inline F shiftUp2 (F x) noexcept
{
    const __m256 moved = _mm256_permutevar8x32_ps (x.v, _mm256_setr_epi32 (0, 0, 0, 1, 2, 3, 4, 5));
    return { _mm256_blend_ps (moved, _mm256_setzero_ps(), 0x03) };
}
// In the control 0x08, the low digit clears lanes 0 to 3 and the high digit puts the old lanes 0
// to 3 into 4 to 7. Adding a vector to its shift by 1, then that sum to its shift by 2, then by 4,
// gives running sums: eight ones become 1 to 8.
inline F shiftUp4 (F x) noexcept { return { _mm256_permute2f128_ps (x.v, x.v, 0x08) }; }

inline F broadcastLast (F x) noexcept { return { _mm256_permutevar8x32_ps (x.v, _mm256_set1_epi32 (7)) }; }

inline I operator+ (I a, I b) noexcept { return { _mm256_add_epi32 (a.v, b.v) }; }
inline I operator- (I a, I b) noexcept { return { _mm256_sub_epi32 (a.v, b.v) }; }
inline I operator& (I a, I b) noexcept { return { _mm256_and_si256 (a.v, b.v) }; }
inline I operator| (I a, I b) noexcept { return { _mm256_or_si256 (a.v, b.v) }; }
inline MI operator== (I a, I b) noexcept { return { _mm256_cmpeq_epi32 (a.v, b.v) }; }
inline int bits (MI m) noexcept { return _mm256_movemask_ps (_mm256_castsi256_ps (m.v)); }
inline MF asFloatMask (MI m) noexcept { return { _mm256_castsi256_ps (m.v) }; }
// 23 is the width of a float's mantissa, so this moves an integer into the exponent field. With
// the bias 127 added first, k = 3 gives 130 << 23, the bits of 8.0f.
inline I shiftLeft23 (I a) noexcept { return { _mm256_slli_epi32 (a.v, 23) }; }
// Zeros come in from the left, so the sign bit of a negative float ends up as bit 8, above the
// exponent. The bits of 8.0f give 130.
inline I shiftRight23 (I a) noexcept { return { _mm256_srli_epi32 (a.v, 23) }; }

inline int firstLane (I x) noexcept { return _mm_cvtsi128_si32 (_mm256_castsi256_si128 (x.v)); }
inline int lastLane (I x) noexcept { return _mm_extract_epi32 (_mm256_extracti128_si256 (x.v, 1), 3); }
// Drops the fraction, so -1.7 gives -1. NaN and values outside 32 bits give the smallest int.
inline I truncate (F x) noexcept { return { _mm256_cvttps_epi32 (x.v) }; }
// Uses the processor's current rounding mode, by default to nearest with ties to even: 2.5 gives 2
// and 3.5 gives 4.
inline I roundToInt (F x) noexcept { return { _mm256_cvtps_epi32 (x.v) }; }
inline F toFloat (I x) noexcept { return { _mm256_cvtepi32_ps (x.v) }; }
// Reinterprets the bits without converting: 1.0f gives 0x3f800000. fromBits is the inverse.
inline I asBits (F x) noexcept { return { _mm256_castps_si256 (x.v) }; }
inline F fromBits (I x) noexcept { return { _mm256_castsi256_ps (x.v) }; }

inline D operator+ (D a, D b) noexcept { return { _mm256_add_pd (a.lo, b.lo), _mm256_add_pd (a.hi, b.hi) }; }
inline D operator- (D a, D b) noexcept { return { _mm256_sub_pd (a.lo, b.lo), _mm256_sub_pd (a.hi, b.hi) }; }
inline D operator* (D a, D b) noexcept { return { _mm256_mul_pd (a.lo, b.lo), _mm256_mul_pd (a.hi, b.hi) }; }
inline D operator/ (D a, D b) noexcept { return { _mm256_div_pd (a.lo, b.lo), _mm256_div_pd (a.hi, b.hi) }; }
inline D fmadd (D a, D b, D c) noexcept
{
    return { _mm256_fmadd_pd (a.lo, b.lo, c.lo), _mm256_fmadd_pd (a.hi, b.hi, c.hi) };
}
inline D abs (D a) noexcept
{
    const __m256d sign = _mm256_set1_pd (-0.0);
    return { _mm256_andnot_pd (sign, a.lo), _mm256_andnot_pd (sign, a.hi) };
}
inline D max (D a, D b) noexcept { return { _mm256_max_pd (a.lo, b.lo), _mm256_max_pd (a.hi, b.hi) }; }
inline MD operator> (D a, D b) noexcept
{
    return { _mm256_cmp_pd (a.lo, b.lo, _CMP_GT_OQ), _mm256_cmp_pd (a.hi, b.hi, _CMP_GT_OQ) };
}
inline MD operator== (D a, D b) noexcept
{
    return { _mm256_cmp_pd (a.lo, b.lo, _CMP_EQ_OQ), _mm256_cmp_pd (a.hi, b.hi, _CMP_EQ_OQ) };
}
inline D select (MD m, D a, D b) noexcept
{
    return { _mm256_blendv_pd (b.lo, a.lo, m.lo), _mm256_blendv_pd (b.hi, a.hi, m.hi) };
}
// The upper four lanes move up by 4 bits, so bit k is lane k as for F: true lanes 1 and 6 give 2 +
// 64 = 66.
inline int bits (MD m) noexcept { return _mm256_movemask_pd (m.lo) | (_mm256_movemask_pd (m.hi) << 4); }

inline D widen (F x) noexcept
{
    return { _mm256_cvtps_pd (_mm256_castps256_ps128 (x.v)), _mm256_cvtps_pd (_mm256_extractf128_ps (x.v, 1)) };
}
// set_m128 takes the upper half first, so x.hi comes before x.lo; swapping them would exchange
// lanes 0 to 3 with 4 to 7.
inline F narrow (D x) noexcept { return { _mm256_set_m128 (_mm256_cvtpd_ps (x.hi), _mm256_cvtpd_ps (x.lo)) }; }
inline I truncate (D x) noexcept
{
    return { _mm256_set_m128i (_mm256_cvttpd_epi32 (x.hi), _mm256_cvttpd_epi32 (x.lo)) };
}
inline D toDouble (I x) noexcept
{
    return { _mm256_cvtepi32_pd (_mm256_castsi256_si128 (x.v)), _mm256_cvtepi32_pd (_mm256_extracti128_si256 (x.v, 1)) };
}
inline D towardZero (D x) noexcept
{
    // Stays in double precision throughout, so the 32-bit integer range sets no limit.
    return { _mm256_round_pd (x.lo, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC),
             _mm256_round_pd (x.hi, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC) };
}

// Lanes move up by one; `first` comes in at lane 0.
inline D shiftIn (D x, double first) noexcept
{
    // 0x90 repeats lane 0 and moves lanes 0 to 2 up by one; the blend then puts `first` over the
    // repeat.
    const __m256d lo = _mm256_blend_pd (_mm256_permute4x64_pd (x.lo, 0x90), _mm256_set1_pd (first), 0x1);
    // Lane 3 has to cross into the other register: 0xff copies it to every place and the blend
    // keeps it as lane 4. With lanes 1 to 8 and first = 9 the result is 9, 1, 2 up to 7.
    const __m256d hi = _mm256_blend_pd (_mm256_permute4x64_pd (x.hi, 0x90), _mm256_permute4x64_pd (x.lo, 0xff), 0x1);
    return { lo, hi };
}

// exp (z) for -700 <= z <= 0 (the caller limits z), to about one unit in the last place.
inline __m256d expNonPositive (__m256d z) noexcept
{
    const __m256d magic = _mm256_set1_pd (6755399441055744.0); // 1.5 * 2^52: rounds to an integer
    // Splits exp (z) into 2^k * exp (r), where 1.4427 is 1 / ln 2. For z = -1 the product is
    // -1.4427, so k = -1, r = -0.3069 and the result is 0.7358 / 2 = 0.3679.
    const __m256d shifted = _mm256_fmadd_pd (z, _mm256_set1_pd (1.4426950408889634), magic);
    // Must be computed as written: a build that lets the compiler cancel the two uses of magic
    // would leave k unrounded.
    const __m256d k = _mm256_sub_pd (shifted, magic);
    // ln 2 is taken off in two parts, a leading one with trailing zero bits and the small
    // remainder, so that r keeps digits a single constant would lose.
    __m256d r = _mm256_fnmadd_pd (k, _mm256_set1_pd (6.93147180369123816490e-01), z);
    r = _mm256_fnmadd_pd (k, _mm256_set1_pd (1.90821492927058770002e-10), r);

    // Taylor series to r^13 / 13!: |r| <= 0.35 leaves under 1e-17.
    __m256d p = _mm256_set1_pd (1.0 / 6227020800.0);
    // Horner's scheme from the highest power down: multiply by r, then add the next 1 / n!.
    p = _mm256_fmadd_pd (p, r, _mm256_set1_pd (1.0 / 479001600.0));
    p = _mm256_fmadd_pd (p, r, _mm256_set1_pd (1.0 / 39916800.0));
    p = _mm256_fmadd_pd (p, r, _mm256_set1_pd (1.0 / 3628800.0));
    p = _mm256_fmadd_pd (p, r, _mm256_set1_pd (1.0 / 362880.0));
    p = _mm256_fmadd_pd (p, r, _mm256_set1_pd (1.0 / 40320.0));
    p = _mm256_fmadd_pd (p, r, _mm256_set1_pd (1.0 / 5040.0));
    p = _mm256_fmadd_pd (p, r, _mm256_set1_pd (1.0 / 720.0));
    p = _mm256_fmadd_pd (p, r, _mm256_set1_pd (1.0 / 120.0));
    p = _mm256_fmadd_pd (p, r, _mm256_set1_pd (1.0 / 24.0));
    p = _mm256_fmadd_pd (p, r, _mm256_set1_pd (1.0 / 6.0));
    p = _mm256_fmadd_pd (p, r, _mm256_set1_pd (0.5));
    p = _mm256_fmadd_pd (p, r, _mm256_set1_pd (1.0));
    p = _mm256_fmadd_pd (p, r, _mm256_set1_pd (1.0));

    // 2^k from the integer in the low bits of `shifted`.
    const __m256i integer = _mm256_sub_epi64 (_mm256_castpd_si256 (shifted), _mm256_castpd_si256 (magic));
    // Adding the bias 1023 and shifting past the 52 mantissa bits builds 2^k directly. The limit z
    // >= -700 keeps k at -1010 or above, so the exponent field is at least 13 and the number stays
    // normal.
    const __m256i scale = _mm256_slli_epi64 (_mm256_add_epi64 (integer, _mm256_set1_epi64x (1023)), 52);
    return _mm256_mul_pd (p, _mm256_castsi256_pd (scale));
}

inline D expNonPositive (D z) noexcept { return { expNonPositive (z.lo), expNonPositive (z.hi) }; }

// Four neighbours src[index - 1 .. index + 2] of every lane's index, as four vectors.
PELIMOR_KERNEL_INLINE void fetchNeighbours (const float* src, const int* index, F out[4]) noexcept
{
    // Rows of lanes j and j + 4 share a register; the in-lane transpose then sorts the taps.
    __m256 r0 = _mm256_loadu2_m128 (src + index[4] - 1, src + index[0] - 1);
    // The first address fills the upper half. Four floats are read from index - 1 on, so the
    // elements on both sides of the index must be readable at the ends of src too.
    __m256 r1 = _mm256_loadu2_m128 (src + index[5] - 1, src + index[1] - 1);
    __m256 r2 = _mm256_loadu2_m128 (src + index[6] - 1, src + index[2] - 1);
    __m256 r3 = _mm256_loadu2_m128 (src + index[7] - 1, src + index[3] - 1);
    // Interleaves rows pairwise: t0 and t1 hold taps 0 and 1, t2 and t3 taps 2 and 3.
    const __m256 t0 = _mm256_unpacklo_ps (r0, r1);
    const __m256 t1 = _mm256_unpacklo_ps (r2, r3);
    const __m256 t2 = _mm256_unpackhi_ps (r0, r1);
    const __m256 t3 = _mm256_unpackhi_ps (r2, r3);
    // 0x44 joins the lower pairs of both registers and 0xee the upper pairs, so out[0] holds
    // src[index - 1] for lanes 0 to 7 in order.
    out[0].v = _mm256_shuffle_ps (t0, t1, 0x44);
    out[1].v = _mm256_shuffle_ps (t0, t1, 0xee);
    out[2].v = _mm256_shuffle_ps (t2, t3, 0x44);
    out[3].v = _mm256_shuffle_ps (t2, t3, 0xee);
}

// table[index] for every lane, where every index lies within first .. first + 7 and
// table[first .. first + 7] is readable.
inline F lookupNear (const float* table, int first, I index) noexcept
{
    // One load serves all lanes. The permute looks at only the low three bits of index - first, so
    // an index outside the range wraps: with first = 10, index 18 reads table[10].
    return { _mm256_permutevar8x32_ps (_mm256_loadu_ps (table + first),
                                       _mm256_sub_epi32 (index.v, _mm256_set1_epi32 (first))) };
}
} // namespace pelimor::dsp::avx2
