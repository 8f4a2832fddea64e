#include "Bench.h"

#include "plugin/PelimorProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <malloc.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace
{
using namespace pelimor;

// A long stereo file written in ten-second chunks, so the writer never holds it whole.
bool writeLongWav (const juce::File& file, double seconds, double rate)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 24, {}, 0));
    if (writer == nullptr)
        return false;

    juce::Random random (5);
    const auto total = (juce::int64) (seconds * rate);
    const int chunk = (int) (rate * 10.0);
    juce::AudioBuffer<float> audio (2, chunk);
    for (juce::int64 from = 0; from < total; from += chunk)
    {
        const int length = (int) juce::jmin ((juce::int64) chunk, total - from);
        for (int i = 0; i < length; ++i)
        {
            const double t = (double) (from + i) / rate;
            const float tone = 0.4f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 196.0 * t);
            audio.setSample (0, i, tone + 0.02f * (random.nextFloat() - 0.5f));
            audio.setSample (1, i, 0.8f * tone + 0.02f * (random.nextFloat() - 0.5f));
        }
        if (! writer->writeFromAudioSampleBuffer (audio, 0, length))
            return false;
    }
    return true;
}

// What the history holds by the processor's own accounting, in megabytes.
double historyMb (const PelimorProcessor& processor)
{
    return (double) processor.historySoundBytes() / (1024.0 * 1024.0);
}

// Eight drops of one long file, each as the editor makes it: a checkpoint, then the load, which
// the audio thread takes over in the next block.
void eightDrops (bench::Table& t)
{
    const std::string section = "undo";
    const double seconds = 300.0, rate = 48000.0;
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("pelimor-undo-bench", ".wav");
    if (! writeLongWav (file, seconds, rate))
    {
        t.add (section, "could not write the test file", 0.0, "");
        file.deleteFile();
        return;
    }

    {
        PelimorProcessor processor;
        processor.ensureSoundLoaded();
        processor.prepareToPlay (rate, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        const double before = bench::residentMemoryMb();
        for (int drop = 0; drop < 8; ++drop)
        {
            processor.pushUndo();
            processor.loadFile (file);
            while (processor.loading.load())
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            buffer.clear();
            processor.processBlock (buffer, midi);
        }

        // Two ticks of the processor's timer prune the release pool.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1200);

        const std::string label = "8 drops of 300 s 48 kHz stereo";
        t.add (section, label + ": resident added", bench::residentMemoryMb() - before, "MB");
        t.add (section, label + ": history's sounds", historyMb (processor), "MB");

        // What the allocator keeps of freed memory is no sound's: hand it back and measure again.
        malloc_trim (0);
        t.add (section, label + ": resident added after trim", bench::residentMemoryMb() - before, "MB");
    }

    file.deleteFile();
}

const bench::Registrar registrar ("undo", eightDrops);
} // namespace
