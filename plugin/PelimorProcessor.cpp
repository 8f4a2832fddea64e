/*
 * Sets up the plugin instance, readies it for playback and takes it down again. The constructor
 * caches pointers to the parameter values, applies the first factory preset's parameters and
 * starts the timer last, but it loads no sound. The sound comes from ensureSoundLoaded, which
 * prepareToPlay and createEditor call before going on. Background work runs on two pools, and the
 * destructor empties both while the members their jobs use still exist.
 */
#include "plugin/PelimorProcessor.h"

#include "editor/PelimorEditor.h"
#include "sounds/SoundFormats.h"

namespace pelimor
{
namespace
{
// applyState looks for a child of this type, so a renamed type would make it refuse states saved
// before.
const juce::Identifier paramsType ("Params");

// Waits for a pool's running job to end: jobs never look at the stop request and always finish,
// so the pool's own destructor never has to kill a thread mid-job.
void drainPool (juce::ThreadPool& pool)
{
    // The call returns false when 20 seconds pass with a job still running, so the loop asks
    // again. Jobs still queued are dropped without running.
    while (! pool.removeAllJobs (true, 20000))
    {
    }
}
} // namespace

PelimorProcessor::PelimorProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, paramsType, createParameterLayout()),
      factorySounds (FactorySounds::shared())
{
    registerSoundFormats (formatManager);

    for (int i = 0; i < numWindTargets; ++i)
    {
        const juce::String id (windTargetIds[i]);
        windTargets[i] = { apvts.getParameter (id), apvts.getRawParameterValue (id),
                           apvts.getRawParameterValue ("wind_" + id) };
    }
    divisionValue = apvts.getRawParameterValue ("division");

    raw.sync = rawParameter ("sync");
    raw.window = rawParameter ("window");
    raw.chord = rawParameter ("chord");
    raw.attack = rawParameter ("attack");
    raw.release = rawParameter ("release");
    raw.mode = rawParameter ("mode");
    raw.intune = rawParameter ("intune");
    raw.slices = rawParameter ("slices");
    raw.slicing = rawParameter ("slicing");
    raw.steps = rawParameter ("steps");
    raw.steplength = rawParameter ("steplength");
    raw.echotime = rawParameter ("echotime");
    raw.output = rawParameter ("output");
    raw.wind = rawParameter ("wind");
    raw.windspeed = rawParameter ("windspeed");
    raw.windshape = rawParameter ("windshape");

    presetName = "First Light";
    setSequence ({});
    applyPresetParameters (factoryPresets()[0]);

    startTimer (500);
}

PelimorProcessor::~PelimorProcessor()
{
    // Load jobs use stateLock and currentSample, which are declared after loadPool and so
    // destroyed before it. Leaving the wait to the pool's own destructor would be too late.
    stopTimer();
    drainPool (prefetchPool);
    drainPool (loadPool);
}

std::atomic<float>* PelimorProcessor::rawParameter (const char* id) const
{
    auto* value = apvts.getRawParameterValue (id);
    jassert (value != nullptr);
    return value;
}

// Looks the value up by name on each call and gives it in the parameter's plain units, not as 0 to
// 1.
float PelimorProcessor::rawValue (const char* id) const
{
    return rawParameter (id)->load (std::memory_order_relaxed);
}

void PelimorProcessor::prepareToPlay (double newSampleRate, int)
{
    ensureSoundLoaded();

    // A rate of 0 or below would stall every time-based computation; keep the last usable one.
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;

    engine.prepare (sampleRate);
    wind.prepare (sampleRate);
    tone.prepare (sampleRate);
    warmth.prepare (sampleRate);
    echo.prepare (sampleRate);
    air.prepare (sampleRate);
    outputGainSmoothed = 0.0f;
}

void PelimorProcessor::setRandomSeed (juce::int64 seed)
{
    engine.setRandomSeed (seed);
    wind.setRandomSeed (seed);
}

juce::AudioProcessorEditor* PelimorProcessor::createEditor()
{
    ensureSoundLoaded();

    const int numSounds = FactorySounds::names().size();
    for (int i = 0; i < numSounds; ++i)
    {
        // The job captures its own shared pointer and not the processor, so the cache lives as
        // long as a job needs it.
        auto cache = factorySounds;
        prefetchPool.addJob ([cache, i] { cache->get (i); });
    }

    return new PelimorEditor (*this);
}

// A disabled main output matches neither set and is refused too.
bool PelimorProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto main = layouts.getMainOutputChannelSet();
    return main == juce::AudioChannelSet::stereo() || main == juce::AudioChannelSet::mono();
}
} // namespace pelimor

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new pelimor::PelimorProcessor();
}
