/*
 * Feeds the seed states of the fuzzer, whole and cut short, to setStateInformation. Whole seeds go
 * through two processors in turn to show that a saved state is stable. The cut ones go one after
 * another into a single prepared processor, which then plays a note.
 */
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

using namespace pelimor;

namespace
{
juce::Array<juce::File> corpusFiles()
{
    const auto corpus = juce::File (PELIMOR_TEST_DATA_DIR).getSiblingFile ("fuzz").getChildFile ("corpus");
    auto files = corpus.findChildFiles (juce::File::findFiles, false, "*.state");
    // The order of a directory listing is not fixed, so sorting makes runs comparable.
    files.sort();
    return files;
}

juce::MemoryBlock stateOf (PelimorProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}
} // namespace

// The fuzzer's seed states restore and save again byte for byte; every truncation of them is
// either refused without a change or applied, and the instrument still plays either way.
TEST (FuzzCorpus, SeedStatesAndTheirTruncationsAreReadSafely)
{
    const auto keepSounds = FactorySounds::shared();
    const auto files = corpusFiles();
    // Without this, a missing or empty folder would pass with nothing tested.
    ASSERT_GE (files.size(), 6);

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        juce::MemoryBlock seed;
        ASSERT_TRUE (file.loadFileAsData (seed));

        PelimorProcessor first;
        first.setStateInformation (seed.getData(), (int) seed.getSize());
        first.takeStatusMessage();
        const auto saved = stateOf (first);

        PelimorProcessor second;
        second.setStateInformation (saved.getData(), (int) saved.getSize());
        // The second save is compared with the first save, not with the bytes of the seed.
        EXPECT_TRUE (stateOf (second) == saved);

        test::ProcessorHarness harness;
        auto& processor = harness.processor();
        harness.prepare (48000.0, 512);
        processor.loadFactorySound (6);
        const auto before = stateOf (processor);
        const auto* bytes = static_cast<const char*> (seed.getData());
        // Lengths 0 to 16 are all tried, then the steps grow: 16 goes to 18, and 160 to 171. This
        // keeps large seeds quick.
        for (size_t length = 0; length < seed.getSize(); length += 1 + length / 16)
        {
            const int generation = processor.loadGeneration.load();
            processor.setStateInformation (bytes, (int) length);
            processor.takeStatusMessage();
            // An unchanged generation is the sign that the state was refused.
            if (processor.loadGeneration.load() == generation)
            {
                EXPECT_TRUE (stateOf (processor) == before) << "refused at " << length << " bytes but changed";
            }
        }
        const auto out = harness.render (9600, { test::noteOn (0, 60) });
        EXPECT_TRUE (test::allFinite (out));
        EXPECT_LT (test::peakOf (out), 1.0f);
    }
}
