#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "support/LayoutHost.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
const juce::File bundle { juce::File (PELIMOR_VST3_BUNDLE).getFullPathName() };

class HostedPelimor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (bundle.isDirectory()) << bundle.getFullPathName();
        formats.addDefaultFormats();
        auto* vst3 = findVst3();
        ASSERT_NE (vst3, nullptr);
        vst3->findAllTypesForFile (descriptions, bundle.getFullPathName());
        ASSERT_EQ (descriptions.size(), 1);
    }

    juce::AudioPluginFormat* findVst3()
    {
        for (auto* format : formats.getFormats())
            if (format->getName() == "VST3")
                return format;
        return nullptr;
    }

    std::unique_ptr<juce::AudioPluginInstance> create (double rate, int blockSize)
    {
        juce::String error;
        auto instance = formats.createPluginInstance (*descriptions[0], rate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    juce::AudioPluginFormatManager formats;
    juce::OwnedArray<juce::PluginDescription> descriptions;
};

} // namespace

TEST_F (HostedPelimor, DescribesItself)
{
    const auto& d = *descriptions[0];
    EXPECT_EQ (d.name, "Pelimor");
    EXPECT_EQ (d.manufacturerName, "Pelimor");
    EXPECT_EQ (d.version, "1.1.0");
    EXPECT_TRUE (d.isInstrument);
    EXPECT_TRUE (d.category.contains ("Instrument")) << d.category;
    EXPECT_TRUE (d.category.contains ("Sampler")) << d.category;
    EXPECT_EQ (d.numInputChannels, 0);
    EXPECT_EQ (d.numOutputChannels, 2);
}

TEST_F (HostedPelimor, ParametersInHostOrderWithTheirDefaults)
{
    auto instance = create (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    pelimor::test::LayoutHost declared;
    const auto& ours = declared.getParameters();
    const auto& hosted = instance->getParameters();
    ASSERT_EQ (ours.size(), 45);
    ASSERT_GE (hosted.size(), ours.size());

    for (int i = 0; i < ours.size(); ++i)
    {
        EXPECT_EQ (hosted[i]->getName (100), ours[i]->getName (100)) << i;
        EXPECT_NEAR (hosted[i]->getDefaultValue(), ours[i]->getDefaultValue(), 1.0e-5f) << ours[i]->getName (100);
        EXPECT_EQ (hosted[i]->getText (hosted[i]->getDefaultValue(), 64),
                   ours[i]->getText (ours[i]->getDefaultValue(), 64));
    }
    // Whatever the wrapper adds (its bypass and MIDI controller parameters) comes after ours.
    for (int i = ours.size(); i < hosted.size(); ++i)
        for (auto* p : ours)
            EXPECT_NE (hosted[i]->getName (100), p->getName (100));
}

TEST_F (HostedPelimor, RendersNotesAtEveryRateAndBlockSize)
{
    // While one instance lives, the module keeps its built-in sounds, as in a host's session.
    auto keeper = create (48000.0, 512);
    ASSERT_NE (keeper, nullptr);
    keeper->prepareToPlay (48000.0, 512);
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (int blockSize : { 1, 64, 128, 129, 512, 4096 })
        {
            auto instance = create (rate, blockSize);
            ASSERT_NE (instance, nullptr);
            instance->setPlayConfigDetails (0, 2, rate, blockSize);
            instance->prepareToPlay (rate, blockSize);

            juce::AudioBuffer<float> block (2, blockSize);
            juce::MidiBuffer midi;
            const int total = (int) (rate * 1.5);
            float peak = 0.0f;
            bool finite = true;
            for (int done = 0; done < total; done += blockSize)
            {
                midi.clear();
                if (done == 0)
                {
                    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.9f), 0);
                    midi.addEvent (juce::MidiMessage::noteOn (1, 67, 0.7f), 0);
                }
                block.clear();
                instance->processBlock (block, midi);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const float v = block.getSample (c, i);
                        finite = finite && std::isfinite (v);
                        peak = juce::jmax (peak, std::abs (v));
                    }
            }
            instance->releaseResources();
            EXPECT_TRUE (finite) << rate << " " << blockSize;
            EXPECT_LT (peak, 1.0f) << rate << " " << blockSize;
            EXPECT_GT (peak, 0.001f) << rate << " " << blockSize;
        }
    }
}

TEST_F (HostedPelimor, StateRestoresIntoAFreshInstanceByteForByte)
{
    auto first = create (48000.0, 512);
    ASSERT_NE (first, nullptr);
    first->getParameters()[5]->setValueNotifyingHost (0.8f); // spray
    first->getParameters()[26]->setValueNotifyingHost (0.5f); // mode: sequence
    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);

    auto second = create (48000.0, 512);
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock again;
    second->getStateInformation (again);
    EXPECT_EQ (saved, again);
    EXPECT_NEAR (second->getParameters()[5]->getValue(), 0.8f, 0.001f);
}

TEST_F (HostedPelimor, EditorOpensAndCloses)
{
    auto instance = create (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    for (int i = 0; i < 2; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        juce::DocumentWindow window ("host", juce::Colours::black, 0);
        window.setContentNonOwned (editor.get(), true);
        window.setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        EXPECT_GT (editor->getWidth(), 0);
        EXPECT_GT (editor->getHeight(), 0);
        window.clearContentComponent();
        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }
}
