#pragma once

#include "engine/Air.h"
#include "engine/Echo.h"
#include "engine/EngineParams.h"
#include "engine/GrainEngine.h"
#include "engine/ToneFilter.h"
#include "engine/Warmth.h"
#include "engine/WindModulator.h"
#include "plugin/ParameterLayout.h"
#include "plugin/StepSequence.h"
#include "plugin/UndoHistory.h"
#include "sounds/FactoryPresets.h"
#include "sounds/FactorySounds.h"
#include "sounds/SampleData.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

namespace pelimor
{
// The randomisers' generator of the calling thread, seeded randomly on its first use; tests seed it.
juce::Random& randomiserGenerator();

// The instrument: parameters, engine, effects, sounds, state, undo and randomising.
class PelimorProcessor : public juce::AudioProcessor, private juce::Timer
{
public:
    PelimorProcessor();
    ~PelimorProcessor() override;

    const juce::String getName() const override { return "Pelimor"; }
    void prepareToPlay (double newSampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 14.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    // Hosts list the one program as a factory program and refuse it unnamed.
    const juce::String getProgramName (int index) override { return index == 0 ? "Default" : juce::String(); }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Sounds and files (message thread unless noted).
    void loadFile (const juce::File& file);
    bool canLoadFile (const juce::File& file) const;
    bool stepFile (int delta);
    void loadFactorySound (int index);
    void ensureSoundLoaded(); // any thread
    void setCurrentSample (SampleData::Ptr sound); // any thread but the audio thread
    SampleData::Ptr getCurrentSample() const;
    bool isUserSound() const;
    float getTuneOffset() const;

    // State and preset files.
    juce::ValueTree buildState();
    bool applyState (const juce::ValueTree& state);
    bool savePresetFile (const juce::File& file);
    bool loadPresetFile (const juce::File& file);
    static juce::File presetsFolder();
    juce::String getPresetName() const;
    void setPresetName (const juce::String& name);
    juce::String takeStatusMessage();

    // Step sequence.
    juce::String getSequence() const;
    void setSequence (const juce::String& text);

    // Factory presets.
    void applyPresetParameters (const FactoryPreset& preset);
    void loadFactoryPreset (int index);

    // Undo history.
    Snapshot makeSnapshot();
    void pushUndo();
    bool stepHistory (std::vector<Snapshot>& from, std::vector<Snapshot>& to);
    size_t historySoundBytes() const; // user sounds that only the history holds

    // Randomise.
    void randomisePatch();
    void randomiseSequence();

    // Tests only: the grain engine's and the wind's draws repeat from run to run.
    void setRandomSeed (juce::int64 seed);

    std::atomic<bool> keepSound { true };
    juce::AudioProcessorValueTreeState apvts;
    juce::MidiKeyboardState keyboardState;
    GrainEngine engine;
    Step steps[numSteps];
    juce::AudioFormatManager formatManager;
    std::shared_ptr<FactorySounds> factorySounds;
    juce::ThreadPool loadPool { 1 };
    juce::ThreadPool prefetchPool { 1 };
    std::atomic<bool> loading { false };
    std::atomic<int> loadGeneration { 0 };

    std::vector<Snapshot> undoStack;
    std::vector<Snapshot> redoStack;
    size_t historySoundBudget = defaultHistorySoundBudget; // bytes

    // Published by the audio thread for the editor.
    std::atomic<float> modulatedPositions[numWindTargets] {};
    std::atomic<float> windSignalDisplay { 0.0f };
    std::atomic<float> windAmountDisplay { 0.0f };

private:
    void timerCallback() override;
    void fillEngineParams (EngineParams& params);
    float modulatedValue (int index);
    float rawValue (const char* id) const;
    std::atomic<float>* rawParameter (const char* id) const;
    void setPlainValue (const juce::String& id, float value);
    void limitHistorySounds();
    void bringBackSound (const Snapshot& entry);

    juce::String pendingPath;

    juce::CriticalSection stateLock; // guards presetName, statusMessage, currentSample, releasePool
    juce::String presetName;
    juce::String statusMessage;
    SampleData::Ptr currentSample;
    std::vector<SampleData::Ptr> releasePool;

    juce::SpinLock handoffLock; // guards pendingSample, pendingReady; taken only inside stateLock
    SampleData::Ptr pendingSample;
    bool pendingReady = false;
    std::atomic<bool> soundEverSet { false };

    // The let-go sound that a history step reloads, while its load is the latest request.
    juce::String reloadPath;
    juce::String reloadName;
    int reloadGeneration = -1;

    WindTarget windTargets[numWindTargets];
    std::atomic<float>* divisionValue = nullptr;
    WindModulator wind;
    ToneFilter tone;
    Warmth warmth;
    Echo echo;
    Air air;
    float windAmount = 0.0f;
    float outputGainSmoothed = 1.0f;
    float tuneOffset = 0.0f;
    double sampleRate = 44100.0;
    const double defaultBpm = 120.0;

    // Raw values read every chunk, looked up once at construction.
    struct RawValues
    {
        std::atomic<float>* sync = nullptr;
        std::atomic<float>* window = nullptr;
        std::atomic<float>* chord = nullptr;
        std::atomic<float>* attack = nullptr;
        std::atomic<float>* release = nullptr;
        std::atomic<float>* mode = nullptr;
        std::atomic<float>* intune = nullptr;
        std::atomic<float>* slices = nullptr;
        std::atomic<float>* slicing = nullptr;
        std::atomic<float>* steps = nullptr;
        std::atomic<float>* steplength = nullptr;
        std::atomic<float>* echotime = nullptr;
        std::atomic<float>* output = nullptr;
        std::atomic<float>* wind = nullptr;
        std::atomic<float>* windspeed = nullptr;
        std::atomic<float>* windshape = nullptr;
    } raw;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PelimorProcessor)
};
} // namespace pelimor
