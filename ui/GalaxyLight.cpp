#include "ui/GalaxyLight.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define PELIMOR_GALAXY_SSE 1
 #if defined(__GNUC__)
  #include <immintrin.h>
  #define PELIMOR_GALAXY_AVX2 1
 #endif
#endif

namespace pelimor::ui
{
namespace
{
#if PELIMOR_GALAXY_AVX2
// The first cells of a run, eight at a time, on processors with 256-bit vectors: two cells a
// vector, with the same products and sums as the four-wide loop. Returns how many it lit.
__attribute__ ((target ("avx2"))) int addRunEights (LightCell* cells, int count, const float* weights, float r, float g,
                                                      float b)
{
    const __m256 colour = _mm256_setr_ps (r, g, b, 0.0f, r, g, b, 0.0f);
    int i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const __m256 w = _mm256_loadu_ps (weights + i);
        for (int pair = 0; pair < 4; ++pair)
        {
            const __m256i lanes = _mm256_setr_epi32 (2 * pair, 2 * pair, 2 * pair, 2 * pair, 2 * pair + 1, 2 * pair + 1,
                                                     2 * pair + 1, 2 * pair + 1);
            float* cell = &cells[i + 2 * pair].r;
            _mm256_storeu_ps (cell, _mm256_add_ps (_mm256_loadu_ps (cell),
                                                   _mm256_mul_ps (colour, _mm256_permutevar8x32_ps (w, lanes))));
        }
    }
    return i;
}
#endif

std::atomic<int> vectorBitsLimit { 512 };

// The pixels of a row are the framework's RGB pixels: blue, green and red bytes.
inline void storePixel (juce::uint8* out, juce::uint32 argb)
{
    out[0] = (juce::uint8) argb;
    out[1] = (juce::uint8) (argb >> 8);
    out[2] = (juce::uint8) (argb >> 16);
}

#if PELIMOR_GALAXY_AVX2
__attribute__ ((target ("avx2"), always_inline)) inline __m256i toneChannel8 (__m256 c, __m256 floor, __m256 dither,
                                                                             __m256 scale)
{
    const __m256 m = _mm256_add_ps (c, _mm256_mul_ps (_mm256_mul_ps (c, c), _mm256_set1_ps (0.5f)));
    const __m256 v = _mm256_add_ps (_mm256_add_ps (_mm256_mul_ps (_mm256_div_ps (m, _mm256_add_ps (_mm256_set1_ps (1.0f), m)),
                                                                   scale), floor), dither);
    return _mm256_cvttps_epi32 (_mm256_min_ps (_mm256_max_ps (v, _mm256_setzero_ps()), _mm256_set1_ps (255.0f)));
}

// Pixels of a row from x on, eight at a time, on processors with 256-bit vectors: the same
// operations as the four-wide loop below, so the same pixels. It stops two pixels or more before
// the end, because each of its stores runs four bytes past its pixels; returns where it stopped.
__attribute__ ((target ("avx2"))) int toneMapEights (const LightCell* light, const float* dither, juce::uint8* out,
                                                       int x, int width, float scale, LightCell floor)
{
    const __m256 scaleV = _mm256_set1_ps (scale);
    const __m256 floorR = _mm256_set1_ps (floor.r), floorG = _mm256_set1_ps (floor.g), floorB = _mm256_set1_ps (floor.b);
    // The transpose leaves the pixels in the order 0 2 4 6 1 3 5 7; the dither follows them
    // there and the finished pixels come back in order.
    const __m256i shuffled = _mm256_setr_epi32 (0, 2, 4, 6, 1, 3, 5, 7);
    const __m256i inOrder = _mm256_setr_epi32 (0, 4, 1, 5, 2, 6, 3, 7);
    // Four pixels of each half into its first twelve bytes.
    const __m256i packed = _mm256_setr_epi8 (0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,
                                             0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    for (; x + 10 <= width; x += 8)
    {
        const __m256 p0 = _mm256_loadu_ps (&light[x].r), p1 = _mm256_loadu_ps (&light[x + 2].r);
        const __m256 p2 = _mm256_loadu_ps (&light[x + 4].r), p3 = _mm256_loadu_ps (&light[x + 6].r);
        const __m256 t0 = _mm256_unpacklo_ps (p0, p1), t1 = _mm256_unpackhi_ps (p0, p1);
        const __m256 t2 = _mm256_unpacklo_ps (p2, p3), t3 = _mm256_unpackhi_ps (p2, p3);
        const __m256 red = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (1, 0, 1, 0));
        const __m256 green = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (3, 2, 3, 2));
        const __m256 blue = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (1, 0, 1, 0));
        const __m256 d = _mm256_permutevar8x32_ps (_mm256_loadu_ps (dither + (x & 255)), shuffled);
        const __m256i r = toneChannel8 (red, floorR, d, scaleV), g = toneChannel8 (green, floorG, d, scaleV);
        const __m256i b = toneChannel8 (blue, floorB, d, scaleV);
        const __m256i rgb = _mm256_or_si256 (_mm256_slli_epi32 (r, 16), _mm256_or_si256 (_mm256_slli_epi32 (g, 8), b));
        const __m256i bytes = _mm256_shuffle_epi8 (_mm256_permutevar8x32_epi32 (rgb, inOrder), packed);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + 3 * x), _mm256_castsi256_si128 (bytes));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + 3 * x + 12), _mm256_extracti128_si256 (bytes, 1));
    }
    return x;
}

// The processors with these vectors also fuse a product and a sum into one rounding, which would
// change the pixels; the products and sums name their rounding, so none is fused.
constexpr int nearest = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;

__attribute__ ((target ("avx512f,avx512bw"), always_inline)) inline __m512i toneChannel16 (__m512 c, __m512 floor,
                                                                                          __m512 dither, __m512 scale)
{
    const __m512 square = _mm512_mul_round_ps (_mm512_mul_round_ps (c, c, nearest), _mm512_set1_ps (0.5f), nearest);
    const __m512 m = _mm512_add_round_ps (c, square, nearest);
    const __m512 ratio = _mm512_div_round_ps (m, _mm512_add_round_ps (_mm512_set1_ps (1.0f), m, nearest), nearest);
    const __m512 v = _mm512_add_round_ps (_mm512_add_round_ps (_mm512_mul_round_ps (ratio, scale, nearest), floor, nearest),
                                          dither, nearest);
    return _mm512_cvttps_epi32 (_mm512_min_ps (_mm512_max_ps (v, _mm512_setzero_ps()), _mm512_set1_ps (255.0f)));
}

// The first pixels of a row, sixteen at a time, on processors with 512-bit vectors; the same
// rules as the eight-wide loop.
__attribute__ ((target ("avx512f,avx512bw"))) int toneMapSixteens (const LightCell* light, const float* dither,
                                                                     juce::uint8* out, int width, float scale,
                                                                     LightCell floor)
{
    const __m512 scaleV = _mm512_set1_ps (scale);
    const __m512 floorR = _mm512_set1_ps (floor.r), floorG = _mm512_set1_ps (floor.g), floorB = _mm512_set1_ps (floor.b);
    // After the transpose, element 4k + j holds pixel k + 4j.
    const __m512i shuffled = _mm512_setr_epi32 (0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m512i inOrder = _mm512_setr_epi32 (0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    // The same byte order in each 128-bit lane (spelt out: GCC 12 warns on its broadcast intrinsic).
    const __m512i packed = _mm512_set_epi8 (-1, -1, -1, -1, 14, 13, 12, 10, 9, 8, 6, 5, 4, 2, 1, 0,
                                            -1, -1, -1, -1, 14, 13, 12, 10, 9, 8, 6, 5, 4, 2, 1, 0,
                                            -1, -1, -1, -1, 14, 13, 12, 10, 9, 8, 6, 5, 4, 2, 1, 0,
                                            -1, -1, -1, -1, 14, 13, 12, 10, 9, 8, 6, 5, 4, 2, 1, 0);
    int x = 0;
    for (; x + 18 <= width; x += 16)
    {
        const __m512 p0 = _mm512_loadu_ps (&light[x].r), p1 = _mm512_loadu_ps (&light[x + 4].r);
        const __m512 p2 = _mm512_loadu_ps (&light[x + 8].r), p3 = _mm512_loadu_ps (&light[x + 12].r);
        const __m512 t0 = _mm512_unpacklo_ps (p0, p1), t1 = _mm512_unpackhi_ps (p0, p1);
        const __m512 t2 = _mm512_unpacklo_ps (p2, p3), t3 = _mm512_unpackhi_ps (p2, p3);
        const __m512 red = _mm512_shuffle_ps (t0, t2, _MM_SHUFFLE (1, 0, 1, 0));
        const __m512 green = _mm512_shuffle_ps (t0, t2, _MM_SHUFFLE (3, 2, 3, 2));
        const __m512 blue = _mm512_shuffle_ps (t1, t3, _MM_SHUFFLE (1, 0, 1, 0));
        const __m512 d = _mm512_permutexvar_ps (shuffled, _mm512_loadu_ps (dither + (x & 255)));
        const __m512i r = toneChannel16 (red, floorR, d, scaleV), g = toneChannel16 (green, floorG, d, scaleV);
        const __m512i b = toneChannel16 (blue, floorB, d, scaleV);
        const __m512i rgb = _mm512_or_si512 (_mm512_slli_epi32 (r, 16), _mm512_or_si512 (_mm512_slli_epi32 (g, 8), b));
        const __m512i bytes = _mm512_shuffle_epi8 (_mm512_permutexvar_epi32 (inOrder, rgb), packed);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + 3 * x), _mm512_castsi512_si128 (bytes));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + 3 * x + 12), _mm512_extracti32x4_epi32 (bytes, 1));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + 3 * x + 24), _mm512_extracti32x4_epi32 (bytes, 2));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + 3 * x + 36), _mm512_extracti32x4_epi32 (bytes, 3));
    }
    return x;
}
#endif

// cells[i] += colour * weights[i] for a run of cells; the fourth lane of colour is 0.
void addRun (LightCell* cells, int count, const float* weights, float r, float g, float b)
{
    int i = 0;
#if PELIMOR_GALAXY_AVX2
    if (count >= 8 && vectorBits() >= 256)
        i = addRunEights (cells, count, weights, r, g, b);
#endif
#if PELIMOR_GALAXY_SSE
    const __m128 colour = _mm_setr_ps (r, g, b, 0.0f);
    const auto add = [&cells, colour] (int at, __m128 w) {
        float* cell = &cells[at].r;
        _mm_storeu_ps (cell, _mm_add_ps (_mm_loadu_ps (cell), _mm_mul_ps (colour, w)));
    };
    for (; i + 4 <= count; i += 4)
    {
        const __m128 w = _mm_loadu_ps (weights + i);
        add (i, _mm_shuffle_ps (w, w, _MM_SHUFFLE (0, 0, 0, 0)));
        add (i + 1, _mm_shuffle_ps (w, w, _MM_SHUFFLE (1, 1, 1, 1)));
        add (i + 2, _mm_shuffle_ps (w, w, _MM_SHUFFLE (2, 2, 2, 2)));
        add (i + 3, _mm_shuffle_ps (w, w, _MM_SHUFFLE (3, 3, 3, 3)));
    }
    for (; i < count; ++i)
        add (i, _mm_set1_ps (weights[i]));
#endif
    for (; i < count; ++i)
    {
        const float w = weights[i];
        cells[i].r += r * w;
        cells[i].g += g * w;
        cells[i].b += b * w;
    }
}

// exp (-(i - centre)^2 / (2 sigma^2)) for the integers i = first .. first + count - 1. From half a
// cell up the factors follow each other by products, carried in double so that they stay exact
// to float precision; narrower ones are computed directly.
void gaussianWeights (float* out, int first, int count, float centre, float sigma)
{
    const double k = -1.0 / (2.0 * (double) sigma * (double) sigma);
    const double d0 = (double) first - (double) centre;
    if (sigma < 0.5f)
    {
        for (int i = 0; i < count; ++i)
            out[i] = (float) std::exp (k * (d0 + i) * (d0 + i));
        return;
    }
    double w = std::exp (k * d0 * d0);
    double step = std::exp (k * (2.0 * d0 + 1.0));
    const double stepRatio = std::exp (2.0 * k);
    for (int i = 0; i < count; ++i)
    {
        out[i] = (float) w;
        w *= step;
        step *= stepRatio;
    }
}
} // namespace

int vectorBits() noexcept
{
#if PELIMOR_GALAXY_AVX2
    static const int available = __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512bw") ? 512
                                 : __builtin_cpu_supports ("avx2")                                       ? 256
                                                                                                         : 128;
    return juce::jmin (available, vectorBitsLimit.load (std::memory_order_relaxed));
#else
    return 128;
#endif
}

void limitVectorBits (int bits) noexcept
{
    vectorBitsLimit = bits;
}

LightCell linearColour (juce::Colour colour)
{
    const auto lin = [] (juce::uint8 c) { return std::pow ((float) c / 255.0f, 1.7f); };
    return { lin (colour.getRed()), lin (colour.getGreen()), lin (colour.getBlue()), 0.0f };
}

void addGlow (LightCanvas canvas, float x, float y, float radius, LightCell colour, float amount)
{
    if (! (amount > 0.0f) || ! (radius > 0.0f) || ! std::isfinite (x) || ! std::isfinite (y))
        return;

    constexpr int maxReach = 90;
    const int reach = juce::jmin ((int) std::ceil (2.9f * radius), maxReach);
    const float cxf = std::floor (x + 0.5f), cyf = std::floor (y + 0.5f);
    // Far outside the buffer: nothing of the reach can land inside.
    if (cxf < (float) -maxReach || cyf < (float) -maxReach || cxf > (float) (canvas.width + maxReach)
        || cyf > (float) (canvas.height + maxReach))
        return;

    const int cx = (int) cxf, cy = (int) cyf;
    const int u0 = juce::jmax (cx - reach, 0), u1 = juce::jmin (cx + reach, canvas.width - 1);
    const int v0 = juce::jmax (cy - reach, 0, canvas.clipTop);
    const int v1 = juce::jmin (cy + reach, canvas.height - 1, canvas.clipBottom - 1);
    if (u0 > u1 || v0 > v1)
        return;

    float columnWeights[2 * maxReach + 1], rowWeights[2 * maxReach + 1];
    gaussianWeights (columnWeights, u0, u1 - u0 + 1, x, radius);
    gaussianWeights (rowWeights, v0, v1 - v0 + 1, y, radius);

    const int count = u1 - u0 + 1;
    for (int v = v0; v <= v1; ++v)
    {
        const float rowWeight = rowWeights[v - v0] * amount;
        const float r = colour.r * rowWeight, g = colour.g * rowWeight, b = colour.b * rowWeight;
        addRun (canvas.row (v) + u0, count, columnWeights, r, g, b);
    }
}

void addSpikes (LightCanvas canvas, float x, float y, float size, LightCell colour, float amount)
{
    if (! std::isfinite (x) || ! std::isfinite (y) || ! (size > 0.0f))
        return;
    const float cxf = std::floor (x + 0.5f), cyf = std::floor (y + 0.5f);
    if (std::abs (cxf) > 1.0e6f || std::abs (cyf) > 1.0e6f)
        return;
    const int cx = (int) cxf, cy = (int) cyf;
    const int n = (int) (3.0f * size);
    if (n < 1)
        return;

    const auto add = [&] (int u, int v, float w) {
        if (u < 0 || v < 0 || u >= canvas.width || v >= canvas.height || v < canvas.clipTop || v >= canvas.clipBottom)
            return;
        auto& cell = canvas.row (v)[u];
        cell.r += colour.r * w;
        cell.g += colour.g * w;
        cell.b += colour.b * w;
    };

    for (int k = 1; k <= n; ++k)
    {
        const float w = std::exp (-(float) k / size) * amount;
        add (cx + k, cy, w);
        add (cx - k, cy, w);
        add (cx, cy + k, w);
        add (cx, cy - k, w);
    }
}

void toneMapRow (const LightCell* light, const float* dither, juce::uint8* out, int width, float scale, LightCell floor)
{
    int x = 0;
#if PELIMOR_GALAXY_AVX2
    const int bits = vectorBits();
    if (bits >= 512)
        x = toneMapSixteens (light, dither, out, width, scale, floor);
    if (bits >= 256)
        x = toneMapEights (light, dither, out, x, width, scale, floor);
#endif
#if PELIMOR_GALAXY_SSE
    // Four pixels at a time, turned into one vector per channel.
    const __m128 half = _mm_set1_ps (0.5f), one = _mm_set1_ps (1.0f), zero = _mm_setzero_ps();
    const __m128 top = _mm_set1_ps (255.0f), scaleV = _mm_set1_ps (scale);
    const __m128 floorR = _mm_set1_ps (floor.r), floorG = _mm_set1_ps (floor.g), floorB = _mm_set1_ps (floor.b);
    const auto channel = [&] (__m128 c, __m128 f, __m128 d) {
        const __m128 m = _mm_add_ps (c, _mm_mul_ps (_mm_mul_ps (c, c), half));
        const __m128 v = _mm_add_ps (_mm_add_ps (_mm_mul_ps (_mm_div_ps (m, _mm_add_ps (one, m)), scaleV), f), d);
        return _mm_cvttps_epi32 (_mm_min_ps (_mm_max_ps (v, zero), top));
    };
    for (; x + 4 <= width; x += 4)
    {
        __m128 p0 = _mm_loadu_ps (&light[x].r), p1 = _mm_loadu_ps (&light[x + 1].r);
        __m128 p2 = _mm_loadu_ps (&light[x + 2].r), p3 = _mm_loadu_ps (&light[x + 3].r);
        _MM_TRANSPOSE4_PS (p0, p1, p2, p3);
        // Rows of 256 dither entries: four neighbours never wrap inside a group of four.
        const __m128 d = _mm_loadu_ps (dither + (x & 255));
        const __m128i r = channel (p0, floorR, d), g = channel (p1, floorG, d), b = channel (p2, floorB, d);
        alignas (16) juce::uint32 rgb[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (rgb),
                         _mm_or_si128 (_mm_slli_epi32 (r, 16), _mm_or_si128 (_mm_slli_epi32 (g, 8), b)));
        // Four pixels of three bytes in three little-endian words.
        const juce::uint32 words[3] = { rgb[0] | (rgb[1] << 24), (rgb[1] >> 8) | (rgb[2] << 16), (rgb[2] >> 16) | (rgb[3] << 8) };
        std::memcpy (out + 3 * x, words, sizeof (words));
    }
#endif
    for (; x < width; ++x)
    {
        const float d = dither[x & 255];
        const auto scalar = [&] (float c, float f) {
            const float m = c + c * c * 0.5f;
            const float v = m / (1.0f + m) * scale + f + d;
            return (juce::uint32) std::min (std::max (v, 0.0f), 255.0f);
        };
        const auto& c = light[x];
        storePixel (out + 3 * x, (scalar (c.r, floor.r) << 16) | (scalar (c.g, floor.g) << 8) | scalar (c.b, floor.b));
    }
}
} // namespace pelimor::ui
