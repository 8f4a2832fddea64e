/*
 * Renders one host block in chunks of at most maxChunkSize frames. Each chunk first moves the wind
 * on, then turns the parameters into engine settings, has the engine render, and runs tone,
 * warmth, echo, air and the output gain over the result in place. The order matters because
 * modulatedValue reads the windAmount and modulator outputs just set. A new sample arrives through
 * pendingSample under handoffLock and is taken over at the start of a block.
 */
#include "plugin/PelimorProcessor.h"

#include "engine/NoteTables.h"
#include "plugin/HostTransport.h"
#include "plugin/OutputStage.h"

#include <cmath>

namespace pelimor
{
namespace
{
constexpr int maxChunkSize = GrainEngine::maxChunk;

// A host may write any bits into a parameter; a non-finite value reads as 0.
inline float load (const std::atomic<float>* value) noexcept
{
    const float v = value->load (std::memory_order_relaxed);
    return std::isfinite (v) ? v : 0.0f;
}
} // namespace

float PelimorProcessor::modulatedValue (int index)
{
    const auto& target = windTargets[index];
    const float rawTarget = load (target.value);
    const float depth = load (target.depth);
    const float c = depth * 0.01f * windAmount * wind.modulators[index].output;

    const auto& range = target.parameter->getNormalisableRange();
    const float p = juce::jlimit (0.0f, 1.0f, c + range.convertTo0to1 (range.snapToLegalValue (rawTarget)));
    modulatedPositions[index].store (p, std::memory_order_relaxed);

    if (std::abs (c) < 0.000001f)
        return rawTarget;
    return range.convertFrom0to1 (p);
}

void PelimorProcessor::fillEngineParams (EngineParams& params)
{
    params.sync = load (raw.sync) > 0.5f;
    params.grains = modulatedValue (0);

    int d = (int) load (divisionValue);
    if (params.sync)
    {
        // In sync the wind moves target 0 by whole table rows, and the position stored here
        // replaces the one from modulatedValue (0). With depth 100, windAmount 0.5 and output -0.4
        // the shift is -2.2, rounded to -2, so row 7 becomes 5 and the position 5/11.
        const float depth0 = load (windTargets[0].depth);
        d += juce::roundToInt (depth0 * 0.01f * windAmount * wind.modulators[0].output * 11.0f);
        d = juce::jlimit (0, tableSize (divisionTable) - 1, d);
        modulatedPositions[0].store ((float) d / 11.0f, std::memory_order_relaxed);
    }
    params.divisionBeats = tableRow (divisionTable, d).beats;

    params.length = modulatedValue (1);
    params.window = juce::jlimit (0, numWindowShapes - 1, (int) load (raw.window));
    params.spray = modulatedValue (2) * 0.01f;
    params.blur = modulatedValue (3) * 0.01f;
    params.reverse = modulatedValue (4) * 0.01f;
    params.width = modulatedValue (5) * 0.01f;
    params.position = modulatedValue (6) * 0.01f;

    params.scan = modulatedValue (7) * 0.01f;
    // The same dead zone in which scanText shows "still".
    if (std::abs (params.scan) < 0.005f)
        params.scan = 0.0f;

    params.harmony = modulatedValue (9) * 0.01f;
    params.chord = juce::jlimit (0, tableSize (chordTable) - 1, (int) load (raw.chord));
    params.attack = load (raw.attack);
    params.release = load (raw.release);
    params.mode = juce::jlimit (0, 2, (int) load (raw.mode));

    // Mode 2 is "slice" in modeChoices; there the sample's tuning offset is left out.
    const bool tuned = load (raw.intune) > 0.5f && params.mode != 2;
    params.tune = modulatedValue (8) + (tuned ? tuneOffset : 0.0f);

    params.slices = 4 << juce::jlimit (0, 2, (int) load (raw.slices));
    params.hitSlicing = load (raw.slicing) > 0.5f;
    params.steps = juce::jlimit (2, numSteps, (int) load (raw.steps));
    params.stepBeats = tableRow (stepLengthTable, (int) load (raw.steplength)).beats;
}

void PelimorProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;

    buffer.clear();
    const int n = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    // The audio thread must not wait here: if the lock is held, the new sample stays pending for a
    // later block.
    if (handoffLock.tryEnter())
    {
        if (pendingReady)
        {
            tuneOffset = pendingSample != nullptr ? pendingSample->tuneOffset : 0.0f;
            engine.setSample (pendingSample);
            pendingSample = nullptr; // never the last reference: the release pool holds it
            pendingReady = false;
        }
        handoffLock.exit();
    }

    // An empty block leaves the on-screen notes waiting: merging them into zero samples would
    // place them before the block, where nothing reads them.
    if (n > 0)
        keyboardState.processNextMidiBuffer (midi, 0, n, true);

    if (numChannels == 0)
    {
        midi.clear();
        return;
    }

    Transport transport = readHostTransport (getPlayHead(), defaultBpm);
    const double beatsPerSample = transport.bpm / (sampleRate * 60.0);

    const double echoSeconds = tableRow (echoTimeTable, (int) load (raw.echotime)).beats * 60.0 / transport.bpm;

    const float outputDb = load (raw.output);
    const float targetGain = outputTargetGain (outputDb);
    // One-pole smoothing with a 6 ms time constant: at 48000 Hz it takes 288 samples to cover
    // about 63 % of a jump.
    const float gainCoefficient = 1.0f - std::exp (-1.0f / (float) (sampleRate * 0.006));

    EngineParams params;
    float* const* channels = buffer.getArrayOfWritePointers();

    int pos = 0;
    // Runs once even for an empty block, so the engine still gets its MIDI.
    do
    {
        const int count = juce::jmin (maxChunkSize, n - pos);

        windAmount = juce::jlimit (0.0f, 1.0f, load (raw.wind) * 0.01f + engine.modWheel.load (std::memory_order_relaxed));
        wind.advance (count, load (raw.windspeed), (int) load (raw.windshape));
        fillEngineParams (params);

        juce::AudioBuffer<float> chunk (channels, numChannels, pos, count);
        engine.process (chunk, midi, pos, pos + count >= n, params, transport, steps);

        if (count == 0)
            break;

        float* left = channels[0] + pos;
        // In mono both pointers are equal; the tone and warmth kernels and the gain loop test for
        // that, so the channel is not processed twice.
        float* right = numChannels > 1 ? channels[1] + pos : left;

        tone.process (left, right, count, modulatedValue (10) * 0.01f);
        warmth.process (left, right, count, modulatedValue (11) * 0.01f);
        echo.process (left, right, count, modulatedValue (12) * 0.01f, echoSeconds);
        air.process (left, right, count, modulatedValue (13) * 0.01f);

        for (int i = 0; i < count; ++i)
        {
            outputGainSmoothed += (targetGain - outputGainSmoothed) * gainCoefficient;
            left[i] = outputClip (left[i] * outputGainSmoothed);
            if (right != left)
                right[i] = outputClip (right[i] * outputGainSmoothed);
        }

        // The host's position was read once for the block, so later chunks need it carried on: at
        // 120 bpm and 48000 Hz, 480 frames add 0.02 quarter notes.
        transport.ppq += count * beatsPerSample;
        pos += count;
    } while (pos < n);

    windSignalDisplay.store (wind.modulators[6].output, std::memory_order_relaxed);
    windAmountDisplay.store (windAmount, std::memory_order_relaxed);

    midi.clear();
}
} // namespace pelimor
