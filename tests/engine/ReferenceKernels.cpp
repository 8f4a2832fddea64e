/*
 * Renders the effects and the grains one sample at a time and offers the functions as a kernel
 * table like the ones the engine selects from. Each function gets its coefficients ready-made in a
 * run structure, works on the audio in place and leaves its state behind for the next chunk;
 * grains are added to their output instead. Equal left and right pointers mark mono. ScopedKernels
 * at the end puts any such table into use and restores the previous one.
 */
#include "ReferenceKernels.h"

#include "engine/GrainEngineMath.h"
#include "engine/kernels/KernelPath.h"

#include <algorithm>
#include <cmath>

namespace pelimor::test
{
namespace
{
// Replaces NaN and infinities at the input; once inside a recursive filter or a delay line they
// would stay there.
float finiteOrSilent (float x)
{
    return std::isfinite (x) ? x : 0.0f;
}

// Tone: the trapezoidal state-variable filter, low-pass or high-pass mixed in.
void tone (const dsp::ToneRun& run, float* left, float* right, int n)
{
    // In mono the second pass would filter the same buffer again, so it is left out and the second
    // channel's state stays as it was.
    for (int c = 0; c < (right == left ? 1 : 2); ++c)
    {
        float* const audio = c == 0 ? left : right;
        auto& state = run.channels[c];
        for (int i = 0; i < n; ++i)
        {
            const float x = finiteOrSilent (audio[i]);
            const float d = x - state.s2;
            // Both outputs are worked out from the old s1 and s2 before either is updated.
            const float bp = run.a1 * state.s1 + run.a2 * d;
            const float lp = state.s2 + run.a2 * state.s1 + run.a3 * d;
            state.s1 = 2.0f * bp - state.s1;
            state.s2 = 2.0f * lp - state.s2;
            if (run.thin)
            {
                // 1.25 is the damping, the inverse of a Q of 0.8, and must agree with the 1.25
                // used to derive a1.
                const float hp = x - 1.25f * bp - lp;
                audio[i] = x + (hp - x) * run.mix;
            }
            else
            {
                audio[i] = x + (lp - x) * run.mix;
            }
        }
    }
}

// Warmth: tanh with first-order antiderivative anti-aliasing, DC tracker, low-pass, mix.
void warmth (const dsp::WarmthRun& run, float* left, float* right, int n)
{
    for (int c = 0; c < (right == left ? 1 : 2); ++c)
    {
        float* const audio = c == 0 ? left : right;
        auto& state = run.channels[c];
        for (int i = 0; i < n; ++i)
        {
            const float x = finiteOrSilent (audio[i]);
            const double w = (double) x * run.drive + run.bias;
            // This is ln(cosh(w)), the antiderivative of tanh, in a form that doesn't overflow for
            // large |w|. At w = 0 it gives ln 2 - ln 2 = 0.
            const double f = std::abs (w) + std::log1p (std::exp (-2.0 * std::abs (w))) - std::log (2.0);
            double y;
            // The output is the mean of tanh between the previous and the present input. When the
            // two nearly coincide the quotient approaches 0 / 0, so tanh at their midpoint is
            // taken instead.
            if (std::abs (w - state.lastInput) > 0.00001)
                y = (f - state.lastAntiderivative) / (w - state.lastInput);
            else
                y = std::tanh ((state.lastInput + w) * 0.5);
            state.lastAntiderivative = f;
            state.lastInput = w;
            const float shaped = (float) (y * run.makeup);
            // The tracker follows the offset that the bias puts into the shaped signal, and the
            // next line subtracts it.
            state.dc += (shaped - state.dc) * run.dcCoefficient;
            const float h = shaped - state.dc;
            state.lowPass += (h - state.lowPass) * run.lowPassCoefficient;
            audio[i] = x + (state.lowPass - x) * run.mix;
        }
    }
}

// Echo: mix and delay smoothed, wobble, both lines read, band-limited, ping-pong written.
void echo (const dsp::EchoRun& run, float* left, float* right, int n)
{
    float& mix = *run.mix;
    float& delay = *run.delaySamples;
    float& phase = *run.lfoPhase;
    for (int i = 0; i < n; ++i)
    {
        mix += (run.amount - mix) * run.mixSmoothing;
        phase += run.lfoStep;
        if (phase > 6.2831855f)
            phase -= 6.2831855f;
        delay += (run.target - delay) * run.glide;
        // The wobble affects only where the lines are read; the gliding delay itself stays free of
        // it.
        const float d = std::sin (phase) * run.wobbleDepth + delay;

        float band[2];
        for (int j = 0; j < 2; ++j)
        {
            // Both lines are read before either is written, since each write below needs the
            // output of the other line.
            const float r = run.lines[j].read (d);
            run.lowPass[j] += (r - run.lowPass[j]) * run.lowPassCoefficient;
            run.lowCut[j] += (run.lowPass[j] - run.lowCut[j]) * run.lowCutCoefficient;
            band[j] = run.lowPass[j] - run.lowCut[j];
        }

        // Goes from 0.18 to 0.78 as the mix goes from 0 to 1, below 1, so the repeats die away.
        const float feedback = 0.6f * mix + 0.18f;
        const float wet = 0.85f * mix;
        if (right == left)
        {
            const float x = finiteOrSilent (left[i]);
            run.lines[0].write (feedback * band[1] + x);
            run.lines[1].write (band[0]);
            left[i] = x + (band[0] + band[1]) * 0.5f * wet;
        }
        else
        {
            const float l = finiteOrSilent (left[i]);
            const float r = finiteOrSilent (right[i]);
            // The sum of two finite but huge samples can still overflow to infinity, so it is
            // checked again.
            run.lines[0].write (feedback * band[1] + finiteOrSilent ((l + r) * 0.5f));
            run.lines[1].write (band[0]);
            left[i] = l + wet * band[0];
            right[i] = r + wet * band[1];
        }
    }
}

// Haze: low cut, pre-delay and allpasses per channel, then the eight-line network.
void air (const dsp::AirRun& run, float* left, float* right, int n)
{
    const float allpassGain[Air::numStages] = { 0.72f, 0.72f, 0.6f, 0.6f };
    float& amount = *run.amount;
    float& phase = *run.lfoPhase;
    for (int i = 0; i < n; ++i)
    {
        amount += (run.target - amount) * run.mixSmoothing;

        float diffused[2];
        for (int c = 0; c < 2; ++c)
        {
            float x = finiteOrSilent (c == 0 ? left[i] : right[i]);
            // The state follows the low end, and subtracting it leaves the high-pass.
            run.highPass[c] += (x - run.highPass[c]) * run.highPassCoefficient;
            x = x - run.highPass[c];
            run.preDelay[c].write (x);
            float p = run.preDelay[c].read (run.preDelaySamples);
            for (int j = 0; j < Air::numStages; ++j)
            {
                auto& stage = run.diffusers[c].stages[j];
                // Each allpass is read before it is written, because the value to store depends on
                // the delayed one.
                const float d = stage.read (run.diffuserLength[c][j] - 1.0f);
                const float v = p - allpassGain[j] * d;
                stage.write (v);
                p = allpassGain[j] * v + d;
            }
            diffused[c] = p;
        }

        phase += run.lfoStep;
        if (phase > 6.2831855f)
            phase -= 6.2831855f;
        const float s = std::sin (phase), k = std::cos (phase);
        const float modulation[4] = { (1.0f + s) * run.depth, (1.0f + k) * run.depth, (1.0f - s) * run.depth,
                                      (1.0f - k) * run.depth };

        float y[Air::numLines];
        for (int l = 0; l < Air::numLines; ++l)
        {
            const float r = run.lines[l].read (run.lineLength[l] + modulation[l & 3]);
            run.damping[l] += (r - run.damping[l]) * run.dampingCoefficient;
            y[l] = run.gain[l] * run.damping[l];
        }

        // The taps have to be taken here, as the mixing below overwrites y.
        const float tapLeft = y[0] - y[2] + y[4] - y[6] + 0.5f * (y[1] - y[5]);
        const float tapRight = y[1] - y[3] + y[5] - y[7] + 0.5f * (y[0] - y[4]);

        // A Hadamard transform in place, pairing entries 1, 2 and then 4 apart. Together with the
        // factor 0.35355, or 1 / sqrt(8), it keeps the energy, so the decay is set by the line
        // gains and the damping.
        for (int h = 1; h < Air::numLines; h *= 2)
            for (int m = 0; m < Air::numLines; ++m)
                if ((m & h) == 0)
                {
                    const float a = y[m], b = y[m + h];
                    y[m] = a + b;
                    y[m + h] = a - b;
                }

        // Even lines are fed from the left channel and odd ones from the right.
        for (int l = 0; l < Air::numLines; ++l)
            run.lines[l].write (y[l] * 0.35355338f + 0.5f * diffused[l & 1]);

        const float wet = 0.75f * std::pow (amount, 1.3f);
        const float dry = 1.0f - 0.35f * amount;
        if (right == left)
        {
            left[i] = (tapLeft + tapRight) * 0.5f * wet + dry * finiteOrSilent (left[i]);
        }
        else
        {
            left[i] = wet * tapLeft + dry * finiteOrSilent (left[i]);
            right[i] = wet * tapRight + dry * finiteOrSilent (right[i]);
        }
    }
}

float catmullRom (float xm1, float x0, float x1, float x2, float f)
{
    // Passes through the points: f = 0 gives x0 and f = 1 gives x1, with the outer two shaping the
    // slopes.
    return x0 + f * (0.5f * (x1 - xm1) + f * ((xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2) + f * (0.5f * (x2 - xm1) + 1.5f * (x0 - x1))));
}

int wrapped (int index, int length)
{
    // Neighbours beyond either end of the source come from its other end, so a loop has no seam.
    return (int) grainmath::wrapInto ((double) index, (double) length);
}

// One grain: window, envelope or fade, Catmull-Rom reads, gains, the reading point moved on.
bool grain (dsp::GrainSpan& g)
{
    for (int k = 0; k < g.count; ++k)
    {
        const int j = g.begin + k;
        const int n = g.progress;

        float w;
        if (g.window == 4)
        {
            // Ramps of at most 48 samples, shorter for short grains and at least 1 so nothing
            // divides by 0. A length of 200 starts and ends at 1/48; a length of 20 uses ramps of
            // 10.
            const int r = std::clamp (g.length / 2, 1, 48);
            w = std::min ({ (float) (n + 1) / (float) r, (float) (g.length - n) / (float) r, 1.0f });
        }
        else
        {
            // The grain's length is spread over 2048 steps. Reading i + 1 means the table needs
            // 2049 values, and progress must stay below the length.
            const float p = (2048.0f / (float) g.length) * (float) n;
            const int i = std::min ((int) p, 2047);
            w = g.windowValues[i] + (g.windowValues[i + 1] - g.windowValues[i]) * (p - (float) i);
        }

        float gain;
        if (g.envelope != nullptr)
        {
            // Indexed by the place in the output, as opposed to n, which counts the grain's own
            // samples.
            gain = g.envelope[j];
        }
        else
        {
            gain = g.fade;
            g.fade -= g.fadeStep;
            // Ends before this sample is written. With a fade of 1 and a step of 0.25, the gains
            // 1, 0.75 and 0.5 are heard, and the fourth sample brings the fade to 0 and returns.
            if (g.fade <= 0.0f)
                return false;
        }

        // x[i] is read without wrapping, so the position must lie within the source on entry; the
        // wrap at the end of the loop keeps it there, for negative steps too.
        const int i = (int) g.position;
        const float f = (float) (g.position - (double) i);
        const auto read = [&] (const float* x) {
            return catmullRom (x[wrapped (i - 1, g.sourceLength)], x[i], x[wrapped (i + 1, g.sourceLength)],
                               x[wrapped (i + 2, g.sourceLength)], f)
                   * w * gain;
        };
        const float valueLeft = read (g.left);
        const float valueRight = g.right == g.left ? valueLeft : read (g.right);
        g.outLeft[j] += valueLeft * g.gainLeft;
        g.outRight[j] += valueRight * g.gainRight;

        g.position += g.step;
        if (g.position >= g.sourceLength || g.position < 0.0)
            g.position = grainmath::wrapInto (g.position, (double) g.sourceLength);
        g.progress += 1;
    }
    return true;
}

const dsp::Kernels kernels { "reference", &tone, &warmth, &echo, &air, &grain };
} // namespace

const dsp::Kernels& referenceKernels() noexcept
{
    return kernels;
}

// The previous table is noted before the switch. Both are held by reference, so they must outlive
// this object; nested scopes restore in reverse order.
ScopedKernels::ScopedKernels (const dsp::Kernels& kernels) noexcept : previous (dsp::activeKernels())
{
    dsp::useKernels (kernels);
}

ScopedKernels::~ScopedKernels()
{
    dsp::useKernels (previous);
}
} // namespace pelimor::test
