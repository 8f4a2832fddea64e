/*
 * Holds the state that each reference effect carries from chunk to chunk, using the channel and
 * diffuser types of the effects themselves so the kernels' run structures can point straight at
 * it. Call prepare before process, which works in place; equal left and right pointers mean mono.
 */
#pragma once

#include "engine/Air.h"
#include "engine/DelayLine.h"
#include "engine/ToneFilter.h"
#include "engine/Warmth.h"

namespace pelimor::test
{
// The four effects written out literally from their definitions: the chunk's smoothing,
// coefficients and bypass, then the reference kernels for the samples.

class ReferenceToneFilter
{
public:
    void prepare (double rate);
    void process (float* left, float* right, int n, float target);

private:
    ToneFilter::Channel channels[2];
    double sampleRate = 44100.0;
    // Smoothed and signed: below 0 the low-pass is mixed in, above 0 the high-pass.
    float amount = 0.0f;
};

class ReferenceWarmth
{
public:
    void prepare (double rate);
    void process (float* left, float* right, int n, float target);

private:
    Warmth::Channel channels[2];
    double sampleRate = 44100.0;
    float amount = 0.0f;
};

class ReferenceEcho
{
public:
    void prepare (double rate);
    void process (float* left, float* right, int n, float amount, double delaySeconds);

private:
    void clear();

    DelayLine lines[2];
    float lowPass[2] = {};
    float lowCut[2] = {};
    double sampleRate = 44100.0;
    float mix = 0.0f;
    // Replaced by the first target, because cleared starts out true.
    float delaySamples = 1000.0f;
    float lfoPhase = 0.0f;
    // True while the lines hold silence, which spares zeroing them again on each bypassed chunk.
    bool cleared = true;
};

class ReferenceAir
{
public:
    void prepare (double rate);
    void process (float* left, float* right, int n, float target);

private:
    void clear();

    DelayLine lines[Air::numLines];
    float lineLength[Air::numLines] = {};
    float damping[Air::numLines] = {};
    DelayLine preDelay[2];
    Air::Diffuser diffusers[2];
    // Per channel and stage, in whole samples although stored as float.
    float diffuserLength[2][Air::numStages] = {};
    float highPass[2] = {};
    double sampleRate = 44100.0;
    float amount = 0.0f;
    float lfoPhase = 0.0f;
    bool cleared = true;
};
} // namespace pelimor::test
