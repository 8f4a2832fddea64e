/*
 * Gives the parameter layout a minimal processor to live in, because an
 * AudioProcessorValueTreeState registers its parameters with the processor it is built on. The
 * audio, state and editor overrides do nothing or return neutral values, so a test works with
 * `apvts` or the processor's own parameter list.
 */
#pragma once

#include "plugin/ParameterLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace pelimor::test
{
// A bare processor built on the parameter layout, to inspect the parameters as a host sees them.
struct LayoutHost : juce::AudioProcessor
{
    // The null argument means there is no undo manager, so parameter changes are not recorded for
    // undo.
    LayoutHost() : apvts (*this, nullptr, "Params", createParameterLayout()) {}
    const juce::String getName() const override { return {}; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    // One program instead of none, since some hosts cope badly with a count of zero.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState apvts;
};
} // namespace pelimor::test
