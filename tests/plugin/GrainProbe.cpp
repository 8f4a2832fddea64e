/*
 * Renders notes through a real processor and works out from the output samples how each grain was
 * read. The sounds are built so that their sample values carry the answer: a ramp tells the
 * reading point, a constant tells the level. ProbeRig sets up the processor once, later settings
 * overriding earlier ones, then renders block by block and keeps what the processor publishes
 * after each block. The analysis functions need only the returned buffer, and grainPans relies on
 * rulerGrains to find the grains.
 */
#include "GrainProbe.h"

#include "engine/EffectSignals.h"

#include <cmath>

namespace pelimor::test
{
namespace
{
template <typename Value>
SampleData::Ptr probeSound (const juce::String& name, Value&& value)
{
    juce::AudioBuffer<float> buffer (2, probeLength);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < probeLength; ++i)
            buffer.setSample (c, i, value (c, i));
    return SampleData::create (std::move (buffer), probeRate, name);
}

// Plain values, with choices given by index: division 7 is 1/16 and window 4 is hard. At 40 grains
// a second a grain starts every 1200 samples and lasts 240, which leaves the silent gaps that
// rulerGrains needs.
const Settings plainPatch {
    { "grains", 40.0f },     { "division", 7.0f }, { "sync", 0.0f },      { "length", 5.0f },     { "window", 4.0f },
    { "spray", 0.0f },       { "blur", 0.0f },     { "reverse", 0.0f },   { "width", 0.0f },      { "position", 50.0f },
    { "scan", 0.0f },        { "tune", 0.0f },     { "intune", 0.0f },    { "harmony", 0.0f },    { "chord", 0.0f },
    { "tone", 0.0f },        { "warmth", 0.0f },   { "echo", 0.0f },      { "echotime", 3.0f },   { "air", 0.0f },
    { "attack", 1.0f },      { "release", 5.0f },  { "output", 0.0f },    { "wind", 0.0f },       { "windspeed", 2.0f },
    { "windshape", 0.0f },   { "mode", 0.0f },     { "slices", 1.0f },    { "slicing", 0.0f },    { "steps", 8.0f },
    { "steplength", 3.0f },
};

int samplesOf (double seconds) { return (int) std::lround (seconds * probeRate); }
} // namespace

SampleData::Ptr rulerSound (float tuneOffset)
{
    auto sound = probeSound ("Ruler", [] (int c, int i) { return c == 0 ? (float) i / (float) probeLength : 1.0f; });
    sound->tuneOffset = tuneOffset;
    return sound;
}

SampleData::Ptr levelSound (float gain)
{
    auto sound = probeSound ("Level", [] (int, int) { return 1.0f; });
    sound->gain = gain;
    return sound;
}

SampleData::Ptr sineSound (double hz, float gain)
{
    auto sound = probeSound ("Sine", [hz] (int, int i) {
        return (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / probeRate);
    });
    sound->gain = gain;
    return sound;
}

Settings around (const Settings& context, const Settings& row)
{
    Settings all = context;
    all.insert (all.end(), row.begin(), row.end());
    return all;
}

// The sign only marks reversal, so it is dropped: rates 2 and -2 both give 12, and 0.5 gives -12.
// A rate of 0 gives minus infinity.
double GrainRead::semitones() const
{
    return 12.0 * std::log2 (std::abs (rate));
}

ProbeRig::ProbeRig (const Settings& settings, SampleData::Ptr sound, int size) : blockSize (size)
{
    // A sound set before preparing keeps the default sound from being synthesised.
    processor().setCurrentSample (sound);
    harness.playHead.bpm = probeBpm;
    harness.playHead.playing = false;
    harness.prepare (probeRate, blockSize);
    // With the same seed, two rigs can be compared grain by grain.
    processor().engine.setRandomSeed (77);
    // The plain patch leaves out the wind depths, and two of them default to non-zero: position 6
    // and tone 14.
    for (const char* target : windTargetIds)
        set ("wind_" + juce::String (target), 0.0f);
    for (const auto& s : plainPatch)
        set (s.id, s.value);
    for (const auto& s : settings)
        set (s.id, s.value);
}

void ProbeRig::set (const juce::String& id, float value)
{
    harness.setParameter (id, value);
}

juce::AudioBuffer<float> ProbeRig::play (int note, double seconds, double releaseAfter)
{
    renderBlocks (probeLeadIn, {});
    std::vector<TimedMidi> events { noteOn (0, note, 1.0f) };
    if (releaseAfter >= 0.0)
        events.push_back (noteOff (samplesOf (releaseAfter), note));
    return render (seconds, events);
}

juce::AudioBuffer<float> ProbeRig::render (double seconds, const std::vector<TimedMidi>& events)
{
    // Dropping the lead-in's entries makes index 0 the block that starts at event sample 0, so
    // with blocks of 128 a grain at sample 4800 finds its values at index 4800 / 128 = 37.
    windSignal.clear();
    positions.clear();
    return renderBlocks (samplesOf (seconds), events);
}

juce::AudioBuffer<float> ProbeRig::renderBlocks (int numSamples, const std::vector<TimedMidi>& events)
{
    juce::AudioBuffer<float> out (2, numSamples);
    auto& p = processor();
    for (int done = 0; done < numSamples; done += blockSize)
    {
        const int n = std::min (blockSize, numSamples - done);
        std::vector<TimedMidi> inBlock;
        // The range is half open, so an event on a block boundary goes into one block only. The
        // harness counts samples from its first render, hence the shift by renderedSamples.
        for (const auto& e : events)
            if (e.sample >= done && e.sample < done + n)
                inBlock.push_back ({ harness.renderedSamples + (e.sample - done), e.message });

        const auto block = harness.render (n, inBlock, blockSize);
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, done, block, c, 0, n);

        windSignal.push_back (p.windSignalDisplay.load());
        std::array<float, numWindTargets> shown {};
        for (int i = 0; i < numWindTargets; ++i)
            shown[(size_t) i] = p.modulatedPositions[i].load();
        positions.push_back (shown);
    }
    return out;
}

std::vector<GrainRead> rulerGrains (const juce::AudioBuffer<float>& out)
{
    std::vector<GrainRead> grains;
    const float* left = out.getReadPointer (0);
    const float* right = out.getReadPointer (1);
    const int n = out.getNumSamples();

    for (int i = 0; i < n;)
    {
        // Exact zero marks the gap, so an echo or reverb tail would join grains into one run.
        if (right[i] == 0.0f)
        {
            ++i;
            continue;
        }
        int end = i;
        while (end < n && right[end] != 0.0f)
            ++end;

        // Least squares line through left / right against the sample within the grain.
        double sk = 0, sr = 0, skk = 0, skr = 0;
        const int count = end - i;
        for (int k = 0; k < count; ++k)
        {
            const double r = (double) left[i + k] / (double) right[i + k];
            sk += k;
            sr += r;
            skk += (double) k * k;
            skr += k * r;
        }
        // It is 0 for a one-sample run, which then gets slope 0 and its own ratio as position.
        const double denominator = count * skk - sk * sk;
        const double slope = denominator > 0.0 ? (count * skr - sk * sr) / denominator : 0.0;
        GrainRead grain;
        grain.start = i;
        grain.length = count;
        // The line's value at k = 0 is where the grain starts reading. A slope of 1 / 96000 per
        // sample times probeLength is rate 1.
        grain.position = (sr - slope * sk) / count;
        grain.rate = slope * probeLength;
        grains.push_back (grain);
        i = end;
    }
    return grains;
}

// Points into the given vector, which must therefore outlive the result.
const GrainRead* grainAt (const std::vector<GrainRead>& grains, int sample)
{
    for (const auto& g : grains)
        if (g.start == sample)
            return &g;
    return nullptr;
}

std::vector<double> grainPans (const juce::AudioBuffer<float>& out)
{
    std::vector<double> pans;
    for (const auto& grain : rulerGrains (out))
    {
        const int middle = grain.start + grain.length / 2;
        // Window and envelope cancel in the angle: equal channels give pi / 4 and pan 0, left
        // alone gives 0 and pan -1, right alone gives pi / 2 and pan 1.
        const double angle = std::atan2 ((double) out.getSample (1, middle), (double) out.getSample (0, middle));
        pans.push_back (angle * 4.0 / juce::MathConstants<double>::pi - 1.0);
    }
    return pans;
}

int firstAbove (const juce::AudioBuffer<float>& out, int channel, float threshold, int from)
{
    for (int i = std::max (from, 0); i < out.getNumSamples(); ++i)
        if (std::abs (out.getSample (channel, i)) > threshold)
            return i;
    return -1;
}

double amplitudeAt (const juce::AudioBuffer<float>& out, int channel, int start, int length, double hz)
{
    const float* x = out.getReadPointer (channel);
    return amplitudeAt (std::vector<float> (x, x + out.getNumSamples()), start, length, hz, probeRate);
}
} // namespace pelimor::test
