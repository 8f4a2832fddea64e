#pragma once

// Building blocks of the kernels, written once for every vector width. Each kernel source file
// includes this after its vector header, inside its own target region; everything here has
// internal linkage, so no copy compiled for one instruction set can stand in for another's.

#include "engine/DelayLine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace pelimor::dsp
{
namespace
{
// The value of one lane.
template <class Isa>
float laneOf (typename Isa::F x, int lane) noexcept
{
    float values[Isa::lanes];
    Isa::store (values, x);
    return values[lane];
}

template <class Isa>
double laneOf (typename Isa::D x, int lane) noexcept
{
    double values[Isa::lanes];
    Isa::storeD (values, x);
    return values[lane];
}

// The first `count` values at p, the last of them repeated into the remaining lanes.
template <class Isa>
typename Isa::F loadCount (const float* p, int count) noexcept
{
    if (count == Isa::lanes)
        return Isa::load (p);
    float values[Isa::lanes];
    for (int k = 0; k < Isa::lanes; ++k)
        values[k] = p[k < count ? k : count - 1];
    return Isa::load (values);
}

template <class Isa>
void storeCount (float* p, typename Isa::F x, int count) noexcept
{
    if (count == Isa::lanes)
    {
        Isa::store (p, x);
        return;
    }
    float values[Isa::lanes];
    Isa::store (values, x);
    for (int k = 0; k < count; ++k)
        p[k] = values[k];
}

// Lane k reads the line d[k] samples back from slot last + k, the slot written last at its own
// sample (DelayLine::read): `last` is that slot for lane 0, the slot written last before a block
// whose reads come first, or the block's first slot when its writes came first.
template <class Isa>
typename Isa::F readLanes (const DelayLine& line, typename Isa::F d, int last) noexcept
{
    using F = typename Isa::F;
    constexpr int lanes = Isa::lanes;
    const float* const buffer = line.samples();
    const int mask = line.indexMask();
    const auto whole = truncate (d);
    const F fraction = d - toFloat (whole);

    int back[Isa::lanes];
    Isa::storeI (back, whole);
    const int start = (last - back[0]) & mask;
    F a, b;
    if (bits (whole == Isa::set1I (back[0])) == (1 << lanes) - 1 && start >= 1 && start + lanes - 1 <= mask)
    {
        a = Isa::load (buffer + start);
        b = Isa::load (buffer + start - 1);
    }
    else
    {
        float av[Isa::lanes], bv[Isa::lanes];
        for (int k = 0; k < lanes; ++k)
        {
            av[k] = buffer[(last + k - back[k]) & mask];
            bv[k] = buffer[(last + k - back[k] - 1) & mask];
        }
        a = Isa::load (av);
        b = Isa::load (bv);
    }
    return fmadd (b - a, fraction, a);
}

// Lane k reads the line exactly `back` samples before its own sample (DelayLine::read (int)).
template <class Isa>
typename Isa::F readLanesWhole (const DelayLine& line, int back) noexcept
{
    constexpr int lanes = Isa::lanes;
    const float* const buffer = line.samples();
    const int mask = line.indexMask();
    const int start = (line.lastWritten() - back) & mask;
    if (start + lanes - 1 <= mask)
        return Isa::load (buffer + start);
    float values[Isa::lanes];
    for (int k = 0; k < lanes; ++k)
        values[k] = buffer[(start + k) & mask];
    return Isa::load (values);
}

// Writes the first `count` lanes as DelayLine::write would, one after another.
template <class Isa>
void writeLanes (DelayLine& line, typename Isa::F x, int count) noexcept
{
    constexpr int lanes = Isa::lanes;
    float* const buffer = line.samples();
    const int mask = line.indexMask();
    const int first = line.lastWritten() + 1;
    if (count == lanes && first + lanes - 1 <= mask)
    {
        Isa::store (buffer + first, x);
    }
    else
    {
        float values[Isa::lanes];
        Isa::store (values, x);
        for (int k = 0; k < count; ++k)
            buffer[(first + k) & mask] = values[k];
    }
    line.setLastWritten (first + count - 1);
}

// The one-pole y += (x - y) * c run across the lanes of a vector: lane j takes the lanes before
// it through the powers of a = 1 - c, in log2 (lanes) steps, and the state before the vector
// through its own coefficient. That coefficient is 1 - c * (1 + a + ... + a^j) rather than a^(j+1),
// so a constant input is passed at exactly unit gain although a itself is rounded.
template <class Isa>
struct OnePole
{
    using F = typename Isa::F;
    static constexpr int lanes = Isa::lanes;
    static constexpr std::size_t steps = Isa::lanes == 8 ? 3 : (Isa::lanes == 4 ? 2 : 0);

    F c, fromState;
    F power[steps > 0 ? steps : 1]; // a^(2^k) in lanes from 2^k on, 0 below

    explicit OnePole (float coefficient) noexcept
    {
        const double cd = coefficient;
        const double a = (double) (float) (1.0 - cd);
        float own[Isa::lanes];
        double sum = 0.0, ak = 1.0;
        for (int j = 0; j < lanes; ++j)
        {
            sum += ak;
            ak *= a;
            own[j] = (float) (1.0 - cd * sum);
        }
        c = Isa::set1 (coefficient);
        fromState = Isa::load (own);

        for (int k = 0, span = 1; k < (int) steps; ++k, span *= 2)
        {
            float p[Isa::lanes];
            const float value = (float) std::pow (a, (double) span);
            for (int j = 0; j < lanes; ++j)
                p[j] = j >= span ? value : 0.0f;
            power[k] = Isa::load (p);
        }
    }

    // One vector of inputs; `state` holds the previous output in every lane and is moved on.
    F run (F x, F& state) const noexcept
    {
        F y = c * x;
        if constexpr (steps >= 1)
            y = fmadd (shiftUp1 (y), power[0], y);
        if constexpr (steps >= 2)
            y = fmadd (shiftUp2 (y), power[1], y);
        if constexpr (steps >= 3)
            y = fmadd (shiftUp4 (y), power[2], y);
        y = fmadd (fromState, state, y);
        state = broadcastLast (y);
        return y;
    }

    // The same for the first `count` lanes only; the state is taken from lane count - 1.
    F run (F x, F& state, int count) const noexcept
    {
        if (count == lanes)
            return run (x, state);
        F dummy = state;
        const F y = run (x, dummy);
        state = Isa::set1 (laneOf<Isa> (y, count - 1));
        return y;
    }
};

// Repeated additions x += step, reproduced without a chain of dependent additions. Within one
// binade [2^(e-1), 2^e) every representable number is a multiple of the binade's unit u, so
// x + step rounds to x + delta with delta = step rounded to a multiple of u, the same for every x
// of the binade unless step / u lies exactly halfway (then the rounding depends on x's last bit).
// x + k * delta is then exact for every k that stays within the binade.
template <typename T>
struct ExactSteps
{
    // The unsigned integer of T's bits, the bits of its fraction and the bias of its exponent.
    using Bits = std::conditional_t<sizeof (T) == 8, uint64_t, uint32_t>;
    static constexpr int fractionBits = std::numeric_limits<T>::digits - 1;
    static constexpr int bias = std::numeric_limits<T>::max_exponent - 1;

    T delta = 0;
    int count = 0; // how many further additions stay exact and inside the binade (0: do one by hand)

    // 2^(e - bias) for a biased exponent e of a normal number.
    static T powerOfTwo (int e) noexcept
    {
        const Bits bits = (Bits) e << fractionBits;
        T out;
        std::memcpy (&out, &bits, sizeof (T));
        return out;
    }

    ExactSteps (T x, T step, int wanted) noexcept
    {
        if (! (x > 0) || ! (std::abs (step) > 0) || ! (std::abs (step) < std::numeric_limits<T>::infinity()) || wanted < 1)
            return;
        Bits bits;
        std::memcpy (&bits, &x, sizeof (T));
        const int e = (int) (bits >> fractionBits); // x > 0: no sign bit
        if (e <= fractionBits || e >= 2 * bias)
            return; // the unit would not be normal, or x is not finite
        const T low = powerOfTwo (e), high = powerOfTwo (e + 1), unit = powerOfTwo (e - fractionBits);
        if (! (std::abs (step) < low))
            return;

        // step / unit is exact (a power-of-two scaling) and below 2^fractionBits, where adding
        // and taking away 2^fractionBits rounds it to the nearest integer.
        const T units = step * powerOfTwo (2 * bias + fractionBits - e);
        const T shift = powerOfTwo (bias + fractionBits);
        const T rounded = units >= 0 ? (units + shift) - shift : (units - shift) + shift;
        if (std::abs (units - rounded) == (T) 0.5)
            return;
        delta = rounded * unit;
        if (delta == 0)
        {
            count = wanted; // the additions never move x
            return;
        }

        // x + k * delta must stay strictly inside: at low itself the exact sum may fall below low,
        // where the spacing halves and the rounding differs.
        const auto inside = [&] (int k) { return delta > 0 ? x + (T) k * delta < high : x + (T) k * delta > low; };
        if (inside (wanted))
        {
            count = wanted;
            return;
        }

        // Room to the edge the steps move towards (exact: both lie within a factor of two).
        const double fit = (double) (delta > 0 ? high - x : x - low) / std::abs ((double) delta);
        int k = std::max (0, std::min (wanted, (int) fit - 1));
        while (k > 0 && ! inside (k))
            --k;
        count = k;
    }
};

// The phase of an oscillator advanced by `step` per sample and wrapped by 2 pi, into phases[0..n),
// exactly as phase += step; if (phase > 6.2831855f) phase -= 6.2831855f; sample by sample.
inline void advancePhase (float& phase, float step, float* phases, int n) noexcept
{
    constexpr float twoPi = 6.2831855f;
    int i = 0;
    while (i < n)
    {
        const ExactSteps<float> steps (phase, step, n - i);
        int run = steps.count;
        if (run > 0)
        {
            // The wrap happens only above 2 pi, so the run must stay at or below it.
            while (run > 0 && ! (phase + (float) run * steps.delta <= twoPi))
                --run;
        }
        if (run < 2)
        {
            phase += step;
            if (phase > twoPi)
                phase -= twoPi;
            phases[i++] = phase;
            continue;
        }
        for (int k = 1; k <= run; ++k)
            phases[i + k - 1] = phase + (float) k * steps.delta;
        phase = phases[i + run - 1];
        i += run;
    }
}

// The one-pole smoother v += (target - v) * c, stepped sample by sample into values[0..n) with
// the same single-precision operations. Once v stops moving it is written out without stepping.
inline void advanceSmoother (float& v, float target, float c, float* values, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float next = v + (target - v) * c;
        if (next == v)
        {
            for (; i < n; ++i)
                values[i] = v;
            return;
        }
        v = next;
        values[i] = v;
    }
}

// sin and cos of x for 0 <= x <= 2 pi and a little beyond: Cody and Waite's reduction to
// quadrants, then polynomials on [-pi/4, pi/4] (Moshier's single-precision coefficients).
template <class Isa>
void sinCos (typename Isa::F x, typename Isa::F& sine, typename Isa::F& cosine) noexcept
{
    using F = typename Isa::F;
    using I = typename Isa::I;
    const I quadrant = roundToInt (x * Isa::set1 (0.63661977236758134f));
    const F q = toFloat (quadrant);
    F r = fnmadd (q, Isa::set1 (1.5703125f), x);
    r = fnmadd (q, Isa::set1 (4.837512969970703125e-4f), r);
    r = fnmadd (q, Isa::set1 (7.54978995489188216e-8f), r);
    const F z = r * r;

    F s = fmadd (z, Isa::set1 (-1.9515295891e-4f), Isa::set1 (8.3321608736e-3f));
    s = fmadd (z, s, Isa::set1 (-1.6666654611e-1f));
    s = fmadd (z * r, s, r);

    F c = fmadd (z, Isa::set1 (2.443315711809948e-5f), Isa::set1 (-1.388731625493765e-3f));
    c = fmadd (z, c, Isa::set1 (4.166664568298827e-2f));
    c = fmadd (z * z, c, fnmadd (Isa::set1 (0.5f), z, Isa::set1 (1.0f)));

    const auto odd = asFloatMask ((quadrant & Isa::set1I (1)) == Isa::set1I (1));
    const auto sineNegative = asFloatMask ((quadrant & Isa::set1I (2)) == Isa::set1I (2));
    const auto cosineNegative = asFloatMask (((quadrant + Isa::set1I (1)) & Isa::set1I (2)) == Isa::set1I (2));
    const F zero = Isa::set1 (0.0f);
    const F sv = select (odd, c, s);
    const F cv = select (odd, s, c);
    sine = select (sineNegative, zero - sv, sv);
    cosine = select (cosineNegative, zero - cv, cv);
}

// x^1.3 for 0 <= x <= 1, to a few units in the last place; 0 at 0 and below 1e-30.
template <class Isa>
typename Isa::F powOnePointThree (typename Isa::F x) noexcept
{
    using F = typename Isa::F;
    using I = typename Isa::I;
    const F tiny = Isa::set1 (1.0e-30f);
    const F xs = max (x, tiny);

    // log2 x = e + log2 m with m in [sqrt 0.5, sqrt 2).
    const I xbits = asBits (xs);
    I e = shiftRight23 (xbits) - Isa::set1I (127);
    F m = fromBits ((xbits & Isa::set1I (0x007fffff)) | Isa::set1I (0x3f800000));
    const auto big = m > Isa::set1 (1.41421356f);
    m = select (big, m * Isa::set1 (0.5f), m);
    const F ef = toFloat (e) + select (big, Isa::set1 (1.0f), Isa::set1 (0.0f));
    const F s = (m - Isa::set1 (1.0f)) / (m + Isa::set1 (1.0f));
    const F s2 = s * s;
    F series = fmadd (s2, Isa::set1 (1.0f / 9.0f), Isa::set1 (1.0f / 7.0f));
    series = fmadd (s2, series, Isa::set1 (1.0f / 5.0f));
    series = fmadd (s2, series, Isa::set1 (1.0f / 3.0f));
    series = fmadd (s2, series, Isa::set1 (1.0f));
    const F log2m = (s + s) * series * Isa::set1 (1.44269504088896341f);
    const F y = max ((ef + log2m) * Isa::set1 (1.3f), Isa::set1 (-126.0f));

    // 2^y = 2^k * exp ((y - k) ln 2), |y - k| <= 0.5.
    const I k = roundToInt (y);
    const F f = (y - toFloat (k)) * Isa::set1 (0.693147180559945309f);
    F p = fmadd (f, Isa::set1 (1.0f / 5040.0f), Isa::set1 (1.0f / 720.0f));
    p = fmadd (f, p, Isa::set1 (1.0f / 120.0f));
    p = fmadd (f, p, Isa::set1 (1.0f / 24.0f));
    p = fmadd (f, p, Isa::set1 (1.0f / 6.0f));
    p = fmadd (f, p, Isa::set1 (0.5f));
    p = fmadd (f, p, Isa::set1 (1.0f));
    p = fmadd (f, p, Isa::set1 (1.0f));
    const F scale = fromBits (shiftLeft23 (k + Isa::set1I (127)));
    return select (x > tiny, p * scale, Isa::set1 (0.0f));
}

// ln cosh w = |w| + log1p (exp (-2 |w|)) - ln 2, in double precision.
template <class Isa>
typename Isa::D logCosh (typename Isa::D w) noexcept
{
    using D = typename Isa::D;
    constexpr double ln2 = 0.6931471805599453;
    const D m = abs (w);
    if constexpr (Isa::lanes == 1)
    {
        return { m.v + std::log1p (std::exp (-2.0 * m.v)) - ln2 };
    }
    else
    {
        // t = exp (-2 m) lies in (0, 1], so log1p t = log u with u = 1 + t in (1, 2]: halved
        // above sqrt 2, u's logarithm is 2 atanh s with s = (u - 1) / (u + 1), |s| < 0.172.
        const D t = expNonPositive (max (m * Isa::set1D (-2.0), Isa::set1D (-700.0)));
        const D u = Isa::set1D (1.0) + t;
        const auto big = u > Isa::set1D (1.4142135623730951);
        const D reduced = select (big, u * Isa::set1D (0.5), u);
        const D s = (reduced - Isa::set1D (1.0)) / (reduced + Isa::set1D (1.0));
        const D z = s * s;
        D series = Isa::set1D (1.0 / 21.0);
        static constexpr double odd[] = { 1.0 / 19.0, 1.0 / 17.0, 1.0 / 15.0, 1.0 / 13.0, 1.0 / 11.0,
                                          1.0 / 9.0,  1.0 / 7.0,  1.0 / 5.0,  1.0 / 3.0 };
        for (double coefficient : odd)
            series = fmadd (series, z, Isa::set1D (coefficient));
        const D twoS = s + s;
        const D logReduced = fmadd (twoS * z, series, twoS);
        const D halvings = select (big, Isa::set1D (1.0), Isa::set1D (0.0));
        const D log1pT = fmadd (halvings, Isa::set1D (6.93147180369123816490e-01),
                                fmadd (halvings, Isa::set1D (1.90821492927058770002e-10), logReduced));
        return (m + log1pT) - Isa::set1D (ln2);
    }
}
} // namespace
} // namespace pelimor::dsp
