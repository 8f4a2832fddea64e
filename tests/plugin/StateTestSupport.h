#pragma once

#include "plugin/PelimorProcessor.h"
#include "support/AudioFixtures.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace pelimor::test
{
// Holds the process's built-in sounds for a whole test, so that the processors coming and going
// within it do not synthesise them again.
class WithBuiltInSounds : public ::testing::Test
{
protected:
    const std::shared_ptr<FactorySounds> builtInSounds = FactorySounds::shared();
};

// A sine with a little seeded noise; the first `silentPart` (0..1) of it is silent.
inline juce::AudioBuffer<float> testTone (double seconds, double rate = 44100.0, int channels = 2,
                                          float level = 0.5f, double silentPart = 0.0, juce::int64 seed = 7)
{
    const int length = (int) (seconds * rate);
    juce::AudioBuffer<float> buffer (channels, length);
    juce::Random random (seed);
    const int silent = (int) (silentPart * length);

    for (int i = 0; i < length; ++i)
    {
        const float tone = i < silent ? 0.0f : level * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 330.0 * i / rate);
        for (int c = 0; c < channels; ++c)
            buffer.setSample (c, i, i < silent ? 0.0f : tone + 0.01f * (random.nextFloat() - 0.5f));
    }
    return buffer;
}

// 24-bit FLAC bytes of a buffer, as a user's sound keeps them for the state.
inline juce::MemoryBlock encodeFlac (const juce::AudioBuffer<float>& buffer, double rate)
{
    juce::MemoryBlock block;
    juce::FlacAudioFormat format;
    {
        auto* stream = new juce::MemoryOutputStream (block, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (stream, rate, (unsigned int) buffer.getNumChannels(), 24, {}, 0));
        if (writer == nullptr)
        {
            delete stream;
            return {};
        }
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }
    return block;
}

// A user's sound as a file load would leave it, with a FLAC copy when `withFlac` is set.
inline SampleData::Ptr userSound (double seconds, const juce::String& name = "Take", const juce::String& path = {},
                                  bool withFlac = true, double rate = 44100.0, int channels = 2)
{
    auto buffer = testTone (seconds, rate, channels);
    const auto flac = withFlac ? encodeFlac (buffer, rate) : juce::MemoryBlock();
    auto sound = SampleData::create (std::move (buffer), rate, name);
    if (sound != nullptr)
    {
        sound->path = path;
        if (! flac.isEmpty())
            sound->flac = flac; // the framework's copy of an empty block hands a null pointer to memcpy
    }
    return sound;
}

inline juce::MemoryBlock stateOf (PelimorProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

inline void restore (PelimorProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

inline juce::MemoryBlock bytesOf (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream stream (block, false);
    tree.writeToStream (stream);
    return block;
}

inline juce::ValueTree treeOf (const juce::MemoryBlock& block)
{
    return juce::ValueTree::readFromData (block.getData(), block.getSize());
}

inline float plainValue (PelimorProcessor& processor, const juce::String& id)
{
    return processor.apvts.getRawParameterValue (id)->load();
}

inline void setPlain (PelimorProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Counts what the processor tells its host: value changes and change gestures.
class HostCounter : public juce::AudioProcessorListener
{
public:
    explicit HostCounter (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostCounter() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestures; }

    int changes = 0;
    int gestures = 0;

private:
    juce::AudioProcessor& processor;
};
} // namespace pelimor::test
