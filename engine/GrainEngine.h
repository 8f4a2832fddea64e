#pragma once

#include "engine/EngineParams.h"
#include "engine/GrainWindows.h"
#include "plugin/StepSequence.h"
#include "sounds/SampleData.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

namespace pelimor
{
// One started grain as the editor sees it.
struct GrainEvent
{
    float position = 0.0f; // 0..1 of the sound
    float pan = 0.0f;      // -width..width
    float length = 0.0f;   // seconds
    float amplitude = 0.0f;
    float pitch = 0.0f; // semitones from the sound's own pitch
    bool reversed = false;
};

// One voice as the editor sees it.
struct VoiceDisplay
{
    std::atomic<int> note { -1 };
    std::atomic<float> position { 0.0f };
    std::atomic<float> level { 0.0f };
    std::atomic<int> serial { 0 };
};

// The synthesis core: 16 voices, a pool of 512 grains, the window tables and the beat clock.
// Driven only from the audio thread; the display members are read by the editor without a lock.
class GrainEngine
{
public:
    static constexpr int numVoices = 16;
    static constexpr int numGrains = 512;
    static constexpr int maxChunk = 128;
    static constexpr int eventCapacity = 1024;

    GrainEngine();

    void prepare (double newSampleRate);
    void reset();

    // Renders one chunk of at most 128 samples into `chunk` (added to, never cleared), handling the
    // block's MIDI events that fall inside the chunk; the last chunk also takes later events.
    void process (juce::AudioBuffer<float>& chunk, const juce::MidiBuffer& midi, int startSample, bool isLast,
                  const EngineParams& params, const Transport& transport, const Step* steps);

    // Switches to another sound (may be null); the old sound's grains fade out over 8 ms.
    void setSample (SampleData::Ptr newSound);

    // Message thread: moves up to maxCount waiting grain events into dest, oldest first.
    int readGrainEvents (GrainEvent* dest, int maxCount);

    // Tests only: makes the random draws repeatable.
    void setRandomSeed (juce::int64 seed) { random.setSeed (seed); }

    VoiceDisplay voiceDisplay[numVoices];
    std::atomic<int> currentStep { -1 };
    std::atomic<int> activeGrainCount { 0 };
    std::atomic<int> activeVoiceCount { 0 };
    std::atomic<float> modWheel { 0.0f };

private:
    struct Voice
    {
        bool active = false;
        bool held = false;
        bool sustained = false;
        bool noJitter = false;
        int note = 0;
        float velocityGain = 0.0f;
        float attackPhase = 0.0f;
        float level = 0.0f;
        float blockStartLevel = 0.0f;
        double nextGrain = 0.0;
        double scanOffset = 0.0;
        double displayPosition = 0.0;
        uint32_t serial = 0;
    };

    struct Grain
    {
        bool active = false;
        int voice = -1;
        float fade = 1.0f;
        float fadeStep = 0.0f;
        const float* left = nullptr;
        const float* right = nullptr;
        const SampleData* sound = nullptr; // kept alive by `sound` or `previousSound`
        int sourceLength = 0;
        double position = 0.0;
        double increment = 1.0;
        int length = 0;
        int progress = 0;
        int startOffset = 0;
        int window = 0;
        float gainLeft = 0.0f;
        float gainRight = 0.0f;
    };

    // One piece of at most maxChunk samples; right == left for a mono output.
    void processChunk (float* left, float* right, int n, const juce::MidiBuffer& midi, int startSample, bool isLast);
    void handleMidiEvent (const juce::uint8* data, int numBytes, int v);
    void noteOn (int note, float velocity, int v);
    void renderEnvelopes (int from, int to);
    void detachGrains (int voiceIndex, float level);

    double grainDensity() const;
    double scanRate() const;
    void scheduleGrains (int from, int to);
    void startGrain (Voice& voice, int voiceIndex, int offset);
    void pushEvent (const GrainEvent& event);

    void renderGrains (float* outLeft, float* outRight, int n);

    float windowTables[numWindowShapes][windowTableSize];
    float windowGains[numWindowShapes];
    double sampleRate = 44100.0;
    Grain grains[numGrains];
    Voice voices[numVoices];
    float envelopes[numVoices][maxChunk] = {};
    uint32_t noteSerial = 0;
    bool sustainPedal = false;
    juce::Random random;
    SampleData::Ptr sound;
    SampleData::Ptr previousSound;
    double bendRatio = 1.0;
    const EngineParams* params = nullptr;
    const Step* steps = nullptr;
    Transport transport;
    double beatsPerSample = 0.0;
    double blockStartBeat = 0.0;
    double freeBeat = 0.0;
    double lastSyncBeat = -1e9;
    juce::AbstractFifo eventFifo { eventCapacity };
    GrainEvent events[eventCapacity];

    // Envelope coefficients of the current chunk.
    float attackStep = 1.0f;
    float releaseFactor = 0.0f;

    // The window tables again with room to read a few entries past the end, and the differences
    // of neighbouring entries, for the grain kernels.
    static constexpr int paddedTableSize = windowTableSize + 7;
    float windowValues[numWindowShapes][paddedTableSize] = {};
    float windowSlopes[numWindowShapes][paddedTableSize] = {};

    // One past the highest pool slot that may hold an active grain.
    int grainsInUse = 0;

    // Sink for a chunk without channels, so grains still advance.
    float silentOutput[maxChunk] = {};
};
} // namespace pelimor
