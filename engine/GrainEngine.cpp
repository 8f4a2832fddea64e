#include "engine/GrainEngine.h"

// Interim version: voices, scheduling and rendering land with the grain engine work.
namespace pelimor
{
GrainEngine::GrainEngine()
{
    buildWindowTables (windowTables, windowGains);
    random.setSeedRandomly();
}

void GrainEngine::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    reset();
}

void GrainEngine::reset()
{
    for (auto& grain : grains)
        grain = Grain();
    for (auto& voice : voices)
        voice = Voice();
    previousSound = nullptr;
    bendRatio = 1.0;
    modWheel = 0.0f;
    sustainPedal = false;
    freeBeat = 0.0;
    lastSyncBeat = -1e9;
    currentStep = -1;
    activeGrainCount = 0;
    activeVoiceCount = 0;
}

void GrainEngine::process (juce::AudioBuffer<float>&, const juce::MidiBuffer&, int, bool, const EngineParams& p,
                           const Transport& t, const Step* s)
{
    params = &p;
    transport = t;
    steps = s;
}

void GrainEngine::setSample (SampleData::Ptr newSound)
{
    if (newSound == sound)
        return;
    previousSound = sound;
    sound = std::move (newSound);
}

int GrainEngine::readGrainEvents (GrainEvent* dest, int maxCount)
{
    const auto scope = eventFifo.read (juce::jmin (maxCount, eventFifo.getNumReady()));
    int n = 0;
    for (int i = 0; i < scope.blockSize1; ++i)
        dest[n++] = events[scope.startIndex1 + i];
    for (int i = 0; i < scope.blockSize2; ++i)
        dest[n++] = events[scope.startIndex2 + i];
    return n;
}
} // namespace pelimor
