/*
 * Measures what loading a sound costs: time, memory and FLAC size for generated WAV and MP3 files,
 * the delay from a load request to the first block after the hand-over, and the time of each
 * analysis on sounds already in memory. The registered function writes its files into a temporary
 * folder of its own, measures them one by one and deletes the folder. The analyses come last
 * because they build their sounds in memory and need no files.
 */
#include "Bench.h"

#include "sounds/OnsetSlicing.h"
#include "sounds/PitchAnalysis.h"
#include "sounds/SampleData.h"
#include "sounds/SoundFormats.h"
#include "plugin/PelimorProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <lame/lame.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace pelimor;

// A stereo tone with a little noise and a hit every half second, so every analysis has work.
juce::AudioBuffer<float> makeAudio (int frames, double rate)
{
    juce::AudioBuffer<float> audio (2, frames);
    // The fixed seed repeats the same noise on each call, so runs stay comparable.
    juce::Random random (17);
    for (int i = 0; i < frames; ++i)
    {
        const double t = i / rate;
        // The hit is a 10 ms step at each half second, added on the left and subtracted on the
        // right. The sum peaks near 0.4 + 0.3 + 0.005 = 0.705, which stays below full scale.
        const float hit = std::fmod (t, 0.5) < 0.01 ? 0.3f : 0.0f;
        const float tone = 0.4f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t);
        audio.setSample (0, i, tone + hit + 0.01f * (random.nextFloat() - 0.5f));
        audio.setSample (1, i, tone - hit + 0.01f * (random.nextFloat() - 0.5f));
    }
    return audio;
}

juce::File writeWav (const juce::File& folder, const juce::String& name, double seconds)
{
    const double rate = 48000.0;
    const auto file = folder.getChildFile (name);
    juce::WavAudioFormat wav;
    // The writer owns the stream. Its destructor completes the WAV header when the function
    // returns, so the file is whole before a caller opens it.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 24, {}, 0));
    const int total = (int) (seconds * rate);
    // Each chunk starts again at t = 0. Ten seconds hold 2200 whole cycles of 220 Hz and 20 hit
    // periods, so the joins leave no jump in the tone or the hits. A chunk length without whole
    // cycles would add a click.
    constexpr int chunk = 48000 * 10;
    for (int from = 0; from < total; from += chunk)
    {
        const auto audio = makeAudio (juce::jmin (chunk, total - from), rate);
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    return file;
}

// A stereo MP3 at 128 kbit/s made by LAME, with its Info frame.
juce::File writeMp3 (const juce::File& folder, const juce::String& name, double seconds, int rate)
{
    const auto audio = makeAudio ((int) (seconds * rate), rate);
    auto* lame = lame_init();
    lame_set_in_samplerate (lame, rate);
    lame_set_out_samplerate (lame, rate);
    lame_set_num_channels (lame, 2);
    lame_set_brate (lame, 128);
    lame_init_params (lame);
    // LAME's worst case is 1.25 bytes per sample frame plus 7200. For 30 s at 44100 Hz that is
    // 1323000 * 5 / 4 + 7200 = 1660950 bytes.
    std::vector<unsigned char> out ((size_t) (audio.getNumSamples() * 5 / 4 + 7200));
    int bytes = lame_encode_buffer_ieee_float (lame, audio.getReadPointer (0), audio.getReadPointer (1),
                                               audio.getNumSamples(), out.data(), (int) out.size());
    // The flush writes the last buffered frames behind those already encoded, so both byte counts
    // add up to the file size.
    bytes += lame_encode_flush (lame, out.data() + bytes, (int) out.size() - bytes);
    unsigned char tag[4096];
    // LAME leaves room for the Info frame at the start of the stream and can fill it in only after
    // the flush, when the totals are known. If the buffer is too small it returns the size it
    // needs and writes nothing, hence the check before the copy over the first bytes.
    const size_t tagBytes = lame_get_lametag_frame (lame, tag, sizeof (tag));
    if (tagBytes <= sizeof (tag))
        std::copy (tag, tag + tagBytes, out.begin());
    lame_close (lame);

    const auto file = folder.getChildFile (name);
    file.replaceWithData (out.data(), (size_t) bytes);
    return file;
}

// Loads one file and adds its rows. The resident size is read before the load and again while the
// sound is still held, so the difference includes the sound and whatever the allocator kept of the
// load's working memory.
void loadFile (bench::Table& t, const juce::File& file, const std::string& label)
{
    juce::AudioFormatManager formats;
    registerSoundFormats (formats);
    juce::String error;
    SampleData::Ptr sound;
    const double before = bench::residentMemoryMb();
    const double seconds = bench::secondsOf ([&] { sound = SampleData::fromFile (formats, file, error); });
    const double peak = bench::peakMemoryMb();
    if (sound == nullptr)
    {
        // The error text takes the place of the unit, so a failed load still shows its reason in
        // the table.
        t.add ("sampledata", label + ": failed", 0.0, error.toStdString());
        return;
    }
    t.add ("sampledata", label + ": fromFile wall time", seconds, "s");
    t.add ("sampledata", label + ": process peak memory", peak, "MB");
    t.add ("sampledata", label + ": memory held by the sound", bench::residentMemoryMb() - before, "MB");
    t.add ("sampledata", label + ": FLAC copy", (double) sound->flac.getSize() / (1024.0 * 1024.0), "MB");
}

// From loadFile to the first block that plays the new sound, with blocks every millisecond
// standing in for the host's audio callback.
void loadThroughProcessor (bench::Table& t, const juce::File& file, const std::string& label)
{
    PelimorProcessor processor;
    processor.ensureSoundLoaded();
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    const auto path = file.getFullPathName();
    const double seconds = bench::secondsOf ([&] {
        processor.loadFile (file);
        for (;;)
        {
            // The sound is checked before the block is processed, so the loop ends only after a
            // block that ran with the new sound in place. The path is compared because the
            // processor already has a sound, and `loading` being false does not tell the old one
            // from the new. The sleep makes the result coarse by about a millisecond.
            const auto sound = processor.getCurrentSample();
            const bool handedOver = ! processor.loading.load() && sound != nullptr && sound->path == path;
            buffer.clear();
            processor.processBlock (buffer, midi);
            if (handedOver)
                break;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });
    t.add ("sampledata", label + ": loadFile to the engine", seconds, "s");
}

// The three analyses on ready-made sounds of growing length.
void analysisCost (bench::Table& t)
{
    for (const double seconds : { 10.0, 60.0, 300.0 })
    {
        auto sound = SampleData::create (makeAudio ((int) (seconds * 48000.0), 48000.0), 48000.0, "bench");
        const std::string label = std::to_string ((int) seconds) + " s stereo 48 kHz";
        t.add ("analysis", label + ": detectPitch", bench::secondsOf ([&] { detectPitch (*sound); }) * 1000.0, "ms");
        t.add ("analysis", label + ": detectHits", bench::secondsOf ([&] { detectHits (*sound); }) * 1000.0, "ms");
        t.add ("analysis", label + ": measureLoudness", bench::secondsOf ([&] { measureLoudness (*sound); }) * 1000.0, "ms");
        // Made outside the clock so that only create is timed. The first buffer was handed over to
        // the sound above, so a new one is needed.
        auto audio = makeAudio ((int) (seconds * 48000.0), 48000.0);
        t.add ("analysis", label + ": create (levels, overview, hits, loudness)",
               bench::secondsOf ([&] { sound = SampleData::create (std::move (audio), 48000.0, "b"); }) * 1000.0, "ms");
    }
}

static bench::Registrar registrar ("sampledata", [] (bench::Table& t) {
    // The name is one not yet in use, so the recursive delete below removes only what this run
    // wrote.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("pelimor-bench", "");
    folder.createDirectory();

    // The smaller file first: the process's peak memory only grows.
    const auto sixty = writeWav (folder, "sixty.wav", 60.0);
    loadFile (t, sixty, "60 s stereo 48 kHz WAV with FLAC copy");
    for (const int rate : { 22050, 44100 })
    {
        // Two decimals, then trailing zeros, then a bare point are removed: 22050 gives "22.05",
        // and 44100 gives "44.10" and then "44.1".
        const auto rateName = juce::String (rate / 1000.0, 2).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
        const auto mp3 = writeMp3 (folder, "thirty-" + juce::String (rate) + ".mp3", 30.0, rate);
        loadFile (t, mp3, "30 s stereo " + rateName.toStdString() + " kHz MP3");
    }
    const auto long300 = writeWav (folder, "long.wav", 300.0);
    loadFile (t, long300, "300 s stereo 48 kHz WAV");
    const auto thirty = writeWav (folder, "thirty.wav", 30.0);
    loadThroughProcessor (t, thirty, "30 s stereo 48 kHz WAV");

    folder.deleteRecursively();

    analysisCost (t);
});
} // namespace
