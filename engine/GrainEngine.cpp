/*
 * Turns MIDI into voices, envelopes and grain starts, and adds the resulting audio to the chunk.
 * process splits a chunk into pieces of at most maxChunk samples. Within a piece, envelopes and
 * grain starts are brought up to each event's sample before the event changes the voices; after
 * the last event the grains are rendered in one pass. Sample offsets such as nextGrain count from
 * the piece's start and are rebased at its end. Values meant for the editor go out through
 * atomics.
 */
#include "engine/GrainEngine.h"

#include "engine/GrainEngineMath.h"

#include <algorithm>
#include <cmath>

namespace pelimor
{
using namespace grainmath;

GrainEngine::GrainEngine()
{
    buildWindowTables (windowTables, windowGains);

    for (int i = 0; i < numWindowShapes; ++i)
    {
        std::copy (windowTables[i], windowTables[i] + windowTableSize, windowValues[i]);
        for (int j = 0; j + 1 < windowTableSize; ++j)
            windowSlopes[i][j] = windowTables[i][j + 1] - windowTables[i][j];
    }

    random.setSeedRandomly();
}

void GrainEngine::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    reset();
}

void GrainEngine::reset()
{
    // Grains go first because they hold raw pointers into sample data that previousSound helps to
    // keep alive. The current sound and the note serial survive a reset.
    for (auto& grain : grains)
        grain = Grain();
    grainsInUse = 0;
    for (auto& voice : voices)
        voice = Voice();
    for (auto& display : voiceDisplay)
        display.note.store (-1, std::memory_order_relaxed);

    previousSound = nullptr;
    bendRatio = 1.0;
    modWheel.store (0.0f, std::memory_order_relaxed);
    sustainPedal = false;
    freeBeat = 0.0;
    lastSyncBeat = -1e9;
    currentStep.store (-1, std::memory_order_relaxed);
    activeGrainCount.store (0, std::memory_order_relaxed);
    activeVoiceCount.store (0, std::memory_order_relaxed);
}

void GrainEngine::process (juce::AudioBuffer<float>& chunk, const juce::MidiBuffer& midi, int startSample, bool isLast,
                           const EngineParams& p, const Transport& t, const Step* s)
{
    params = &p;
    steps = s;
    transport = t;

    const int total = chunk.getNumSamples();
    const int numChannels = chunk.getNumChannels();
    float* left = numChannels > 0 ? chunk.getWritePointer (0) : nullptr;
    float* right = numChannels > 1 ? chunk.getWritePointer (1) : left;

    // The envelope buffers hold maxChunk samples: a longer chunk runs as consecutive pieces.
    int done = 0;
    // The body runs even for an empty chunk, so its MIDI events are still handled. A chunk of 300
    // samples runs as pieces of 128, 128 and 44.
    do
    {
        const int n = std::min (maxChunk, total - done);
        const bool lastPiece = done + n >= total;

        if (left != nullptr)
            processChunk (left + done, right + done, n, midi, startSample + done, isLast && lastPiece);
        else
            processChunk (nullptr, nullptr, n, midi, startSample + done, isLast && lastPiece);

        transport.ppq += n * beatsPerSample;
        done += n;
    } while (done < total);
}

double GrainEngine::scanRate() const
{
    if (sound == nullptr)
        return 0.0;
    return (double) params->scan * sound->sampleRate / sampleRate;
}

void GrainEngine::processChunk (float* left, float* right, int n, const juce::MidiBuffer& midi, int startSample,
                                bool isLast)
{
    beatsPerSample = std::max (transport.bpm, 1.0) / (sampleRate * 60.0);
    blockStartBeat = transport.playing ? transport.ppq : freeBeat;

    const double attackSamples = std::max (params->attack * 0.001 * sampleRate, 1.0);
    attackStep = 1.0f / (float) attackSamples;
    // -60 dB over the release time.
    const double releaseSamples = std::max (params->release * 0.001 * sampleRate, 1.0);
    releaseFactor = std::pow (0.001f, 1.0f / (float) releaseSamples);

    // Rendering waits until all events are handled, so a voice stolen mid-piece has its old grains
    // fade from the piece's first sample. They need the level from there, not the one at the
    // event.
    for (auto& voice : voices)
        voice.blockStartLevel = voice.active ? voice.level : 0.0f;

    int previous = 0;
    for (auto it = midi.findNextSamplePosition (startSample); it != midi.cend(); ++it)
    {
        const auto event = *it;
        if (event.samplePosition < startSample)
            continue;
        if (event.samplePosition >= startSample + n && ! isLast)
            break;

        // Late events that the last piece takes are pulled to its end: with n = 128, offset 172
        // becomes 128. The lower limit keeps time from running backwards.
        const int v = juce::jlimit (previous, n, event.samplePosition - startSample);
        renderEnvelopes (previous, v);
        scheduleGrains (previous, v);
        handleMidiEvent (event.data, event.numBytes, v);
        previous = v;
    }

    renderEnvelopes (previous, n);
    scheduleGrains (previous, n);

    if (left != nullptr)
    {
        renderGrains (left, right, n);
    }
    else
    {
        std::fill (silentOutput, silentOutput + maxChunk, 0.0f);
        renderGrains (silentOutput, silentOutput, n);
    }

    const double scanStep = n * scanRate();
    for (int i = 0; i < numVoices; ++i)
    {
        auto& voice = voices[i];
        if (! voice.active)
            continue;

        // nextGrain counts from the piece's start, so it is rebased for the next one: 150 becomes
        // 22 after 128 samples.
        voice.nextGrain -= n;
        voice.scanOffset += scanStep;

        // A released voice ends once its level is negligible. Its grains must end with it, since
        // renderEnvelopes stops filling the envelope of an inactive voice and they would read old
        // values.
        if (! voice.held && voice.level < 0.0001f)
        {
            voice.active = false;
            for (auto& grain : grains)
                if (grain.active && grain.voice == i)
                    grain.active = false;
        }
    }

    if (! transport.playing)
        freeBeat = blockStartBeat + n * beatsPerSample;

    int activeVoices = 0;
    for (int i = 0; i < numVoices; ++i)
    {
        const auto& voice = voices[i];
        auto& display = voiceDisplay[i];
        display.note.store (voice.active ? voice.note : -1, std::memory_order_relaxed);
        display.position.store ((float) voice.displayPosition, std::memory_order_relaxed);
        display.level.store (voice.active ? voice.level : 0.0f, std::memory_order_relaxed);
        display.serial.store ((int) voice.serial, std::memory_order_relaxed);
        activeVoices += voice.active ? 1 : 0;
    }
    activeVoiceCount.store (activeVoices, std::memory_order_relaxed);

    int step = -1;
    if (activeVoices > 0 && params->mode == 1)
    {
        // The step shown is the one at the piece's last sample. The small offset lifts a beat that
        // rounding left just below a step boundary, matching the choice in startGrain.
        const double b = blockStartBeat + std::max (n - 1, 0) * beatsPerSample;
        const int64_t s = floorToInt64 (b / params->stepBeats + 1e-7);
        step = wrapIndex (s, juce::jlimit (1, numSteps, params->steps));
    }
    currentStep.store (step, std::memory_order_relaxed);
}

void GrainEngine::handleMidiEvent (const juce::uint8* data, int numBytes, int v)
{
    // Every message handled here has a status byte and two data bytes.
    if (numBytes < 3 || data[0] < 0x80 || data[0] >= 0xf0)
        return;

    const int type = data[0] & 0xf0;
    const int d1 = data[1] & 0x7f;
    const int d2 = data[2] & 0x7f;

    if (type == 0x90 && d2 > 0)
    {
        noteOn (d1, (float) d2 / 127.0f, v);
    }
    else if (type == 0x80 || type == 0x90)
    {
        // Under the pedal a released key only marks its voice as sustained; held stays true, so
        // the envelope does not enter its release until the pedal goes up.
        for (auto& voice : voices)
        {
            if (voice.active && voice.held && ! voice.sustained && voice.note == d1)
            {
                if (sustainPedal)
                    voice.sustained = true;
                else
                    voice.held = false;
            }
        }
    }
    else if (type == 0xb0 && d1 == 64)
    {
        sustainPedal = d2 >= 64;
        if (! sustainPedal)
        {
            for (auto& voice : voices)
            {
                if (voice.sustained)
                {
                    voice.held = false;
                    voice.sustained = false;
                }
            }
        }
    }
    else if (type == 0xe0)
    {
        const int wheel = d1 | (d2 << 7);
        // The wheel spans two semitones each way: 8192 gives 1, 0 gives about 0.891 and 16383 just
        // under 1.122.
        bendRatio = std::pow (2.0, (wheel - 8192) / 8192.0 * 2.0 / 12.0);
    }
    else if (type == 0xb0 && d1 == 1)
    {
        modWheel.store ((float) d2 / 127.0f, std::memory_order_relaxed);
    }
    else if (type == 0xb0 && d1 == 120)
    {
        for (auto& voice : voices)
            voice.active = false;
        for (auto& grain : grains)
            grain.active = false;
    }
    else if (type == 0xb0 && d1 == 123)
    {
        for (auto& voice : voices)
        {
            voice.held = false;
            voice.sustained = false;
        }
    }
}

// Cuts a voice's grains loose so the voice can be reused: without an owner they follow their own
// linear fade, from level down over 8 ms. At 48 kHz that is 384 samples. The floor keeps the step
// above zero when level is 0.
void GrainEngine::detachGrains (int voiceIndex, float level)
{
    const float step = std::max (level, 0.000001f) / (float) (sampleRate * 0.008);
    for (auto& grain : grains)
    {
        if (grain.active && grain.voice == voiceIndex)
        {
            grain.voice = -1;
            grain.fade = level;
            grain.fadeStep = step;
        }
    }
}

void GrainEngine::noteOn (int note, float velocity, int v)
{
    if (! transport.playing)
    {
        const bool anyHeld = std::any_of (std::begin (voices), std::end (voices),
                                          [] (const Voice& voice) { return voice.active && voice.held; });
        // The first note while the host is stopped restarts the beat clock: beat 0 falls on sample
        // v, and forgetting the last tick lets a synced grain start right there.
        if (! anyHeld)
        {
            lastSyncBeat = -1e9;
            blockStartBeat = -v * beatsPerSample;
        }
    }

    for (auto& voice : voices)
    {
        if (voice.active && voice.held && voice.note == note)
        {
            voice.held = false;
            voice.sustained = false;
        }
    }

    // A free voice is taken first, then the quietest one in release, then the oldest. Voices kept
    // by the pedal count as held.
    int chosen = -1;
    for (int i = 0; i < numVoices && chosen < 0; ++i)
        if (! voices[i].active)
            chosen = i;

    if (chosen < 0)
    {
        for (int i = 0; i < numVoices; ++i)
            if (! voices[i].held && (chosen < 0 || voices[i].level < voices[chosen].level))
                chosen = i;
    }

    if (chosen < 0)
    {
        chosen = 0;
        for (int i = 1; i < numVoices; ++i)
            if (voices[i].serial < voices[chosen].serial)
                chosen = i;
    }

    auto& voice = voices[chosen];
    // This reads the old voice's level, so it must come before the voice is overwritten.
    detachGrains (chosen, voice.blockStartLevel);

    voice = Voice();
    voice.velocityGain = 0.15f + 0.85f * velocity;
    voice.active = true;
    voice.held = true;
    voice.noJitter = true;
    voice.note = note;
    voice.nextGrain = v;
    // Grain positions add offset times the scan rate, so this makes the scan start from zero at
    // sample v.
    voice.scanOffset = -v * scanRate();
    noteSerial += 1;
    voice.serial = noteSerial;

    std::fill (envelopes[chosen], envelopes[chosen] + v, 0.0f);
}

// Held voices climb a smoothstep curve: phase 0.25 gives 0.156 and 0.5 gives 0.5. Release
// multiplies the level reached so far, so letting go mid-attack causes no jump. Successive
// stretches must join without gap or overlap, as the state moves on by one step per sample.
void GrainEngine::renderEnvelopes (int from, int to)
{
    for (int i = 0; i < numVoices; ++i)
    {
        auto& voice = voices[i];
        float* envelope = envelopes[i];

        // An inactive voice has no grains to read its envelope; a note-on clears the samples
        // before it.
        if (! voice.active)
            continue;

        for (int j = from; j < to; ++j)
        {
            if (voice.held)
            {
                voice.attackPhase = std::min (voice.attackPhase + attackStep, 1.0f);
                voice.level = voice.attackPhase * voice.attackPhase * (3.0f - 2.0f * voice.attackPhase);
            }
            else
            {
                voice.level *= releaseFactor;
            }
            envelope[j] = voice.level;
        }
    }
}
} // namespace pelimor
