/*
 * Decides when grains start and with what position, pitch and gain. Each stretch between MIDI
 * events is searched for start times, taken either from the beat grid or from each voice's own
 * running clock, and a start sets up one grain in the shared pool for renderGrains to play.
 * Several checks and a random draw may turn a start down, in which case no slot is taken. Started
 * grains are also reported through a queue that the editor empties.
 */
#include "engine/GrainEngine.h"

#include "engine/GrainEngineMath.h"
#include "engine/NoteTables.h"

#include <algorithm>
#include <cmath>

namespace pelimor
{
using namespace grainmath;

namespace
{
float signedDraw (juce::Random& random) noexcept
{
    return 2.0f * random.nextFloat() - 1.0f;
}

bool hasAudio (const SampleData* sound) noexcept
{
    return sound != nullptr && sound->levels[0].getNumSamples() > 0 && sound->levels[0].getNumChannels() > 0;
}
} // namespace

// A 2000 ms grain limits the density to 20 per second. The 5 ms floor on the length keeps the
// division finite.
double GrainEngine::grainDensity() const
{
    const double grainsPerSecond = params->grains;
    if (grainsPerSecond < 0.1)
        return 0.1;
    // Grains of the current length overlap at most 40 deep.
    return std::min (grainsPerSecond, 40.0 / std::max (params->length * 0.001, 0.005));
}

void GrainEngine::scheduleGrains (int from, int to)
{
    // startGrain uses the sound without checking it, so this test guards every start.
    if (! hasAudio (sound.get()) || from >= to)
        return;

    const double b0 = blockStartBeat;
    const double bps = beatsPerSample;
    const double startBeat = b0 + from * bps;
    const double endBeat = b0 + to * bps;

    if (params->sync)
    {
        const double division = params->divisionBeats;
        // The index of the first tick at or after the stretch: with a division of 0.25 and a start
        // at beat 1.1 it is 5, which is beat 1.25. The tolerance keeps a tick that rounding put
        // just before the start.
        double k = std::ceil (startBeat / division - 1e-7);

        // Ticks at least a sample apart fit at most once per sample of the stretch; the cap also
        // ends the walk where k * division no longer changes at huge beat positions.
        const int maxTicks = to - from + 1;
        for (int tick = 0; tick < maxTicks; ++tick)
        {
            const double t = k * division;
            if (! (t < endBeat - 1e-9))
                break;

            // Because of that tolerance two neighbouring stretches can both find the same tick;
            // remembering the last one plays it once.
            if (std::abs (t - lastSyncBeat) >= 1e-6)
            {
                lastSyncBeat = t;
                const int s = limitToInt (std::round ((t - b0) / bps), from, to - 1);
                for (int i = 0; i < numVoices; ++i)
                    if (voices[i].active)
                        startGrain (voices[i], i, s);
            }
            k += 1.0;
        }

        for (auto& voice : voices)
            voice.nextGrain = std::max (voice.nextGrain, (double) to);
        return;
    }

    bool hasBoundary = false;
    double boundary = 0.0;
    // A step that begins inside the stretch forces a grain at its first sample, whatever the
    // voices' own timing.
    if (params->mode == 1)
    {
        const double stepBeats = params->stepBeats;
        const double t = std::ceil (startBeat / stepBeats - 1e-7) * stepBeats;
        if (t < endBeat - 1e-9)
        {
            hasBoundary = true;
            boundary = limitToInt (std::round ((t - b0) / bps), from, to - 1);
        }
    }

    const double baseInterval = sampleRate / grainDensity();
    const double sprayDepth = 0.7 * params->spray;

    for (int i = 0; i < numVoices; ++i)
    {
        auto& voice = voices[i];
        if (! voice.active)
            continue;

        bool pending = hasBoundary;
        double t = std::max ((double) from, voice.nextGrain);

        for (;;)
        {
            voice.nextGrain = t;
            if (t >= to && ! pending)
                break;

            // Once the voice's clock reaches or passes the boundary it is pulled back to it. With
            // a boundary at 100, no spray and an interval of 50, a clock at 40 gives starts at 40,
            // 90, 100 and 150; one at or past the stretch's end waits in nextGrain.
            if (pending && t >= boundary)
            {
                t = voice.nextGrain = boundary;
                pending = false;
                voice.noJitter = true;
            }

            startGrain (voice, i, (int) t);

            const double interval = (1.0 + sprayDepth * signedDraw (random)) * baseInterval;
            // Written so that a NaN interval still moves on.
            t = voice.nextGrain + (interval > 8.0 ? interval : 8.0);
        }
    }
}

void GrainEngine::startGrain (Voice& voice, int voiceIndex, int offset)
{
    const SampleData& source = *sound;
    const int fullLength = source.levels[0].getNumSamples();
    const double n = fullLength;
    const double sourceRate = source.sampleRate;
    const double c = params->scan * sourceRate / sampleRate;
    float amplitude = voice.velocityGain;
    double pitch = params->tune;

    double pos = 0.0;
    double rangeStart = 0.0;
    double span = n;

    if (params->mode == 1 || params->mode == 2)
    {
        const int sliceCount = juce::jlimit (1, 16, params->slices);
        int slice = 0;
        double scanPart = 0.0;

        if (params->mode == 1)
        {
            if (steps == nullptr)
                return;

            const double stepBeats = params->stepBeats;
            const double b = blockStartBeat + offset * beatsPerSample;
            const int64_t s = floorToInt64 (b / stepBeats + 1e-7);
            const Step& step = steps[wrapIndex (s, juce::jlimit (1, numSteps, params->steps))];

            const int stepSlice = step.slice.load (std::memory_order_relaxed);
            if (stepSlice < 0)
                return;

            const int chance = step.chance.load (std::memory_order_relaxed);
            // The seed depends on the step alone, so all grains and voices within a step share one
            // decision. A chance of 0 never plays, since the draw is never below 0.
            if (chance < 100)
            {
                // Seeded by the absolute step number so a host position always repeats its decision.
                juce::Random stepRandom ((juce::int64) ((uint64_t) s * 7919u + 104729u));
                stepRandom.nextFloat();
                if (stepRandom.nextFloat() * 100.0f >= (float) chance)
                    return;
            }

            slice = wrapIndex (stepSlice, sliceCount);
            pitch += step.pitch.load (std::memory_order_relaxed) + voice.note - 60;
            amplitude *= (float) step.level.load (std::memory_order_relaxed) * 0.01f;
            // Scanning restarts with each step: the samples since its start times the scan rate.
            scanPart = (b - (double) s * stepBeats) / beatsPerSample * c;
        }
        else
        {
            // Note 60 plays slice 0 and note 59 the last one; the note does not change the pitch
            // here.
            slice = wrapIndex (voice.note - 60, sliceCount);
            scanPart = offset * c + voice.scanOffset;
        }

        const auto range = source.sliceRange (slice, sliceCount, params->hitSlicing);
        // The floor keeps the span positive for wrapInto even when a slice is empty. The factor
        // 0.999 below holds position 1 inside the slice instead of wrapping it to the start.
        span = std::max ((double) (range.end - range.start) * n, 64.0);
        rangeStart = range.start * n;
        pos = wrapInto (params->position * span * 0.999 + scanPart, span) + rangeStart;
    }
    else
    {
        pitch += voice.note - 60;
        pos = wrapInto (params->position * n + voice.scanOffset + offset * c, n);
    }

    voice.displayPosition = pos / n;

    if (amplitude <= 0.0f)
        return;

    // The first grain after a note-on or step boundary skips this shift. Starts turned down above
    // leave the flag set for the next try.
    if (! voice.noJitter)
    {
        // Up to 6 ms of the sound, vanishing when the playback rate equals the scan rate.
        const double depth = std::min (4.0 * std::abs (std::pow (2.0, pitch / 12.0) - params->scan), 1.0);
        pos += signedDraw (random) * 0.006 * sourceRate * depth;
        if (pos < rangeStart)
            pos = 2.0 * rangeStart - pos;
    }
    voice.noJitter = false;

    // Squaring makes low settings finer: spray 0.5 scatters by a quarter of the full range, which
    // is half the span or 2 s of sound, whichever is shorter.
    if (params->spray > 0.0f)
        pos += std::min (span / 2.0, 2.0 * sourceRate) * signedDraw (random) * params->spray * params->spray;

    if (params->harmony > 0.0f && random.nextFloat() < params->harmony)
        pitch += tableRow (chordTable, params->chord).intervals[random.nextInt (4)];

    if (params->blur > 0.0f)
        pitch += signedDraw (random) * params->blur * params->blur;

    int slotIndex = 0;
    // Taking the lowest free slot keeps the range that renderGrains scans short. With all slots
    // busy the grain is dropped.
    while (slotIndex < numGrains && grains[slotIndex].active)
        ++slotIndex;
    if (slotIndex == numGrains)
        return;

    const bool reversed = params->reverse > 0.0f && random.nextFloat() < params->reverse;

    // The pitch bend is left out because renderGrains applies it, so sounding grains follow the
    // wheel.
    const double rate = std::pow (2.0, pitch / 12.0) * sourceRate / sampleRate;
    if (! std::isfinite (rate))
        return;
    const int length = std::max (16, limitToInt (params->length * 0.001 * sampleRate, 0, 1 << 30));
    const double readSpan = length * rate;

    // Keep the read span inside the sound, mirrored at its ends; a span as long as the sound wraps.
    if (n - 4.0 > readSpan)
    {
        // With n = 1000 and a read span of 400 the limit is 598, so a start at 700 mirrors to 496.
        // The clamp catches a reflection that overshoots the other end.
        const double limit = n - readSpan - 2.0;
        if (pos < 1.0)
            pos = 2.0 - pos;
        else if (pos > limit)
            pos = 2.0 * limit - pos;
        pos = juce::jlimit (1.0, limit, pos);
    }
    else
    {
        pos = wrapInto (pos, n);
    }

    const double eventPosition = pos / n;

    // A reversed grain begins at the far end and reads back over the same stretch.
    if (reversed)
        pos = wrapInto (pos + readSpan, n);

    // One half-rate copy per octave of playback rate.
    const int level = juce::jlimit (0, SampleData::numLevels - 1,
                                    (int) std::floor (std::log2 (std::max (rate, 0.01)) + 0.5));
    const double scale = 1.0 / (double) (1 << level);

    const int window = juce::jlimit (0, numWindowShapes - 1, params->window);
    const double density = params->sync ? (transport.bpm / 60.0) / params->divisionBeats : grainDensity();
    // Unrelated overlapping grains add up roughly as the square root of their number. At 260 ms
    // and 18 per second they overlap 4.68 deep, so each is divided by 2.16.
    const float overlap = std::max (params->length * (float) density * 0.001f, 1.0f);
    const float gain = amplitude * source.gain * windowGains[window] / std::sqrt (overlap);

    // Constant-power pan, unity in both channels at the centre.
    const float pan = signedDraw (random) * params->width;
    const float angle = (pan + 1.0f) * juce::MathConstants<float>::pi / 4.0f;
    const float sqrt2 = juce::MathConstants<float>::sqrt2;

    const auto& audio = source.levels[level];
    Grain& grain = grains[slotIndex];
    grainsInUse = std::max (grainsInUse, slotIndex + 1);
    grain.active = true;
    grain.voice = voiceIndex;
    grain.fade = 1.0f;
    grain.fadeStep = 0.0f;
    grain.sound = &source;
    grain.sourceLength = audio.getNumSamples();
    grain.left = audio.getReadPointer (0);
    grain.right = audio.getNumChannels() >= 2 ? audio.getReadPointer (1) : grain.left;
    const double start = pos * scale;
    grain.position = start > 0.0 ? std::min (start, (double) std::max (grain.sourceLength - 1, 0)) : 0.0;
    grain.increment = reversed ? -rate * scale : rate * scale;
    grain.length = length;
    grain.progress = 0;
    grain.startOffset = offset;
    grain.window = window;
    grain.gainLeft = std::cos (angle) * gain * sqrt2;
    grain.gainRight = std::sin (angle) * gain * sqrt2;

    pushEvent ({ (float) eventPosition, pan, params->length * 0.001f, std::max (voice.level, 0.15f) * amplitude,
                 (float) pitch, reversed });
}

void GrainEngine::pushEvent (const GrainEvent& event)
{
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    eventFifo.prepareToWrite (1, start1, size1, start2, size2);
    if (size1 + size2 < 1)
        return; // the queue is full: the event is dropped, the grain sounds all the same

    events[size1 > 0 ? start1 : start2] = event;
    eventFifo.finishedWrite (1);
}

// The queue is a ring, so waiting events may lie in two runs; copying them in turn keeps the
// oldest first. A negative maxCount reads nothing.
int GrainEngine::readGrainEvents (GrainEvent* dest, int maxCount)
{
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    eventFifo.prepareToRead (std::max (maxCount, 0), start1, size1, start2, size2);

    int count = 0;
    for (int i = 0; i < size1; ++i)
        dest[count++] = events[start1 + i];
    for (int i = 0; i < size2; ++i)
        dest[count++] = events[start2 + i];

    eventFifo.finishedRead (count);
    return count;
}
} // namespace pelimor
