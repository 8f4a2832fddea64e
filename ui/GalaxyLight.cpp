#include "ui/GalaxyLight.h"

#include <atomic>
#include <cmath>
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

std::atomic<bool> wideVectorsAllowed { true };

// cells[i] += colour * weights[i] for a run of cells; the fourth lane of colour is 0.
void addRun (LightCell* cells, int count, const float* weights, float r, float g, float b)
{
    int i = 0;
#if PELIMOR_GALAXY_AVX2
    if (count >= 8 && useWideVectors())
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

bool useWideVectors() noexcept
{
#if PELIMOR_GALAXY_AVX2
    static const bool available = __builtin_cpu_supports ("avx2");
    return available && wideVectorsAllowed.load (std::memory_order_relaxed);
#else
    return false;
#endif
}

void allowWideVectors (bool allowed) noexcept
{
    wideVectorsAllowed = allowed;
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

void addPoint (LightCanvas canvas, float x, float y, LightCell colour, float amount)
{
    if (! (x >= 0.0f) || ! (y >= 0.0f))
        return;
    const float fx0 = std::floor (x), fy0 = std::floor (y);
    if (fx0 + 1.0f >= (float) canvas.width || fy0 + 1.0f >= (float) canvas.height)
        return;
    const int x0 = (int) fx0, y0 = (int) fy0;
    const float fx = x - fx0, fy = y - fy0;

    const auto add = [&] (LightCell& cell, float w) {
        cell.r += colour.r * w;
        cell.g += colour.g * w;
        cell.b += colour.b * w;
    };
    if (y0 >= canvas.clipTop && y0 < canvas.clipBottom)
    {
        LightCell* top = canvas.row (y0) + x0;
        add (top[0], amount * (1.0f - fx) * (1.0f - fy));
        add (top[1], amount * fx * (1.0f - fy));
    }
    if (y0 + 1 >= canvas.clipTop && y0 + 1 < canvas.clipBottom)
    {
        LightCell* bottom = canvas.row (y0 + 1) + x0;
        add (bottom[0], amount * (1.0f - fx) * fy);
        add (bottom[1], amount * fx * fy);
    }
}

bool makeSplat (Splat& splat, Splat::Kind kind, float x, float y, float size, LightCell colour, float amount,
                int width, int height)
{
    if (! std::isfinite (x) || ! std::isfinite (y) || std::abs (x) > 1.0e6f || std::abs (y) > 1.0e6f)
        return false;

    int top = 0, bottom = -1;
    if (kind == Splat::glow)
    {
        if (! (amount > 0.0f) || ! (size > 0.0f))
            return false;
        const int reach = juce::jmin ((int) std::ceil (2.9f * size), 90);
        const int cy = (int) std::floor (y + 0.5f);
        top = cy - reach;
        bottom = cy + reach;
    }
    else if (kind == Splat::spikes)
    {
        if (! (size > 0.0f))
            return false;
        const int n = (int) (3.0f * size);
        const int cy = (int) std::floor (y + 0.5f);
        top = cy - n;
        bottom = cy + n;
    }
    else
    {
        top = (int) std::floor (y);
        bottom = top + 1;
    }

    top = juce::jmax (top, 0);
    bottom = juce::jmin (bottom, height - 1, (int) std::numeric_limits<int16_t>::max());
    if (top > bottom || width <= 0)
        return false;

    splat = { x, y, size, amount, colour.r, colour.g, colour.b, (int16_t) top, (int16_t) bottom, kind };
    return true;
}

void drawSplat (LightCanvas canvas, const Splat& splat)
{
    const LightCell colour { splat.r, splat.g, splat.b, 0.0f };
    switch (splat.kind)
    {
        case Splat::glow: addGlow (canvas, splat.x, splat.y, splat.size, colour, splat.amount); break;
        case Splat::spikes: addSpikes (canvas, splat.x, splat.y, splat.size, colour, splat.amount); break;
        case Splat::point: addPoint (canvas, splat.x, splat.y, colour, splat.amount); break;
    }
}
} // namespace pelimor::ui
