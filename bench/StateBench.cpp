/*
 * Measures saving and restoring the processor's state while it holds a minute of sound. A
 * generated WAV is loaded into a source processor and its state is saved several times for a
 * median time, then once more for the peak heap. The saved block is the input of the second half,
 * which restores it into new processors and measures the same two things. Time and peak memory
 * come from separate runs, so the thread that samples the heap does not disturb the timings.
 */
#include "Bench.h"

#include "plugin/PelimorProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
using namespace pelimor;

// Heap memory in use now, in megabytes. Freed memory often stays resident, so the resident size
// would hide what a call allocates once the process has warmed up.
double heapInUseMb()
{
    // glibc counts blocks it maps directly, as it often does for large buffers, in hblkhd and not
    // in uordblks. Audio buffers can land in either, so both are added.
    const auto info = mallinfo2();
    return (double) (info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// A minute of stereo material that compresses as real recordings do: two drifting partials and noise.
juce::AudioBuffer<float> minuteOfSound (double rate)
{
    const int length = (int) (60.0 * rate);
    juce::AudioBuffer<float> buffer (2, length);
    juce::Random random (3);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        const float tone = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 3.0 * std::sin (t)) * t)
                           + 0.2f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 331.0 * t);
        buffer.setSample (0, i, tone + 0.05f * (random.nextFloat() - 0.5f));
        buffer.setSample (1, i, 0.9f * tone + 0.05f * (random.nextFloat() - 0.5f));
    }
    return buffer;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate)
{
    // A JUCE output stream on an existing file writes at its end, so an old file has to go first.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat format;
    // The writer takes over the stream only if it is created. Until that is known `stream` stays
    // the owner and frees it on the early return; releasing it afterwards prevents a double
    // delete.
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

// Highest heap use while `function` runs, above the use just before, in MB.
template <typename Function>
double peakDuring (Function&& function)
{
    // Read before the watcher exists, so the memory of starting the thread counts as part of the
    // peak.
    const double before = heapInUseMb();
    std::atomic<bool> done { false };
    double highest = before;
    std::thread watcher ([&] {
        while (! done.load())
        {
            // One reading every 200 microseconds or so: a shorter spike can fall between two of
            // them, so the result is a lower bound.
            highest = std::max (highest, heapInUseMb());
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });
    function();
    done = true;
    // Until the join only the watcher touches `highest`; after it the value can be read without a
    // lock. The extra reading below covers a function that ends between two samples.
    watcher.join();
    return std::max (highest, heapInUseMb()) - before;
}

// Takes a copy to sort, so the caller's order is kept. It needs at least one value: 5 runs give
// index 2 and 3 runs give index 1, while an even count would give the upper of the middle two.
double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

void stateBench (bench::Table& table)
{
    const std::string section = "state";
    const double rate = 44100.0;
    const auto wav = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("pelimor-state-bench", ".wav");
    if (! writeWav (wav, minuteOfSound (rate), rate))
    {
        table.add (section, "could not write the test file", 0.0, "");
        return;
    }

    // Declared outside the block below, so the saved state outlives the processor that made it.
    juce::MemoryBlock state;
    {
        PelimorProcessor source;
        juce::String error;
        auto sound = SampleData::fromFile (source.formatManager, wav, error);
        if (sound == nullptr)
        {
            table.add (section, "could not read the test file", 0.0, "");
            wav.deleteFile();
            return;
        }
        source.setCurrentSample (sound);
        table.add (section, "60 s stereo 44.1 kHz sound: FLAC copy", (double) sound->flac.getSize() / 1.0e6, "MB");

        std::vector<double> seconds;
        for (int run = 0; run < 5; ++run)
        {
            // Emptied each time, so every run has to allocate the block again and none gains from
            // the one before.
            state.reset();
            seconds.push_back (bench::secondsOf ([&] { source.getStateInformation (state); }));
        }
        table.add (section, "getStateInformation, median of 5", median (seconds) * 1000.0, "ms");
        table.add (section, "state size", (double) state.getSize() / 1.0e6, "MB");

        // An empty block, so the peak includes the memory of the saved state itself.
        juce::MemoryBlock fresh;
        table.add (section, "getStateInformation, peak heap above use before",
                   peakDuring ([&] { source.getStateInformation (fresh); }), "MB");
    }

    {
        std::vector<double> seconds;
        for (int run = 0; run < 3; ++run)
        {
            // A new processor for each run, built outside the clock, so no restore has to replace
            // the sound of an earlier one.
            PelimorProcessor target;
            seconds.push_back (bench::secondsOf ([&] { target.setStateInformation (state.getData(), (int) state.getSize()); }));
            if (run == 0 && target.getCurrentSample() == nullptr)
                table.add (section, "setStateInformation restored no sound", 0.0, "");
        }
        table.add (section, "setStateInformation (decode and analyse), median of 3", median (seconds) * 1000.0, "ms");

        PelimorProcessor target;
        // Taken after the processor is built, so its own memory is left out. The last row reads
        // the heap while `target` still holds the sound.
        const double before = heapInUseMb();
        table.add (section, "setStateInformation, peak heap above use before",
                   peakDuring ([&] { target.setStateInformation (state.getData(), (int) state.getSize()); }), "MB");
        table.add (section, "heap kept by the restored sound", heapInUseMb() - before, "MB");
    }

    wav.deleteFile();
}

const bench::Registrar registrar ("state", stateBench);
} // namespace
