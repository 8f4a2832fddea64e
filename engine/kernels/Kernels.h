#pragma once

#include "engine/Air.h"
#include "engine/DelayLine.h"
#include "engine/ToneFilter.h"
#include "engine/Warmth.h"

namespace pelimor::dsp
{
// What the per-sample work of each effect and of the grain engine needs: the effect's state,
// changed in place, and the values its chunk computed once. The effects and the engine compute
// these and hand them to the kernels of the instruction set in use.

struct ToneRun
{
    ToneFilter::Channel* channels; // two
    float a1, a2, a3;              // the state-variable filter's coefficients
    float mix;
    bool thin; // high-pass mixed in, else low-pass
};

struct WarmthRun
{
    Warmth::Channel* channels; // two
    double drive, bias, makeup;
    float mix, lowPassCoefficient, dcCoefficient;
};

struct EchoRun
{
    DelayLine* lines; // two
    float* lowPass;   // two
    float* lowCut;    // two
    float* mix;
    float* delaySamples;
    float* lfoPhase;
    float amount, target; // target delay in samples
    float glide, mixSmoothing, lowPassCoefficient, lowCutCoefficient;
    float lfoStep, wobbleDepth;
};

struct AirRun
{
    DelayLine* lines;        // eight
    const float* lineLength; // eight
    float* damping;          // eight
    const float* gain;       // eight
    DelayLine* preDelay;     // two
    Air::Diffuser* diffusers; // two
    const float (*diffuserLength)[Air::numStages];
    float* highPass; // two
    float* amount;
    float* lfoPhase;
    float target;
    float mixSmoothing, dampingCoefficient, highPassCoefficient;
    float depth, preDelaySamples, lfoStep;
};

// One grain's samples of one chunk.
struct GrainSpan
{
    const float* left;
    const float* right; // equal to left for a one-channel sound
    int sourceLength;
    double position; // reading point, moved on
    double step;     // advance per sample, pitch wheel included
    int length;
    int progress; // moved on
    int window;   // 4 is "hard"
    const float* windowValues; // the window's table, then at least 7 more readable entries
    const float* windowSlopes; // windowValues[k + 1] - windowValues[k], as readable
    const float* envelope; // the voice's envelope of the chunk; null once detached
    float fade, fadeStep;  // a detached grain's gain, moved on
    float gainLeft, gainRight; // with the mono factor
    float* outLeft;
    float* outRight; // equal to outLeft for a mono output
    int begin, count; // chunk samples begin .. begin + count - 1
};

// The kernels of one instruction set. Every kernel processes left and right in place, equal
// pointers meaning mono; the grain kernel returns false when a detached grain's fade ran out.
struct Kernels
{
    const char* name;
    void (*tone) (const ToneRun&, float* left, float* right, int numSamples);
    void (*warmth) (const WarmthRun&, float* left, float* right, int numSamples);
    void (*echo) (const EchoRun&, float* left, float* right, int numSamples);
    void (*air) (const AirRun&, float* left, float* right, int numSamples);
    bool (*grain) (GrainSpan&);
};

const Kernels& scalarKernels() noexcept;
const Kernels& sse2Kernels() noexcept; // x86-64 only
const Kernels& avx2Kernels() noexcept; // x86-64 only; the processor must have AVX2 and FMA
} // namespace pelimor::dsp
