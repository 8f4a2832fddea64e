/*
 * Times the synthesis of the built-in sounds, first by calling each generator directly and then
 * twice through one cache. The first pass through the cache finds it new and the second finds it
 * filled, so the two figures show what the cache saves.
 */
#include "Bench.h"

#include "sounds/BuiltInSounds.h"
#include "sounds/FactorySounds.h"

namespace
{
using Generator = juce::AudioBuffer<float> (*)();

// Must follow the order of FactorySounds::names(), because the same index picks the generator and
// the label of its row.
constexpr Generator generators[pelimor::FactorySounds::numSounds] = {
    pelimor::makeChoir, pelimor::makeFelt,  pelimor::makeBells, pelimor::makeStrings, pelimor::makeHarp,
    pelimor::makeGlass, pelimor::makeDrums, pelimor::makeDusk,  pelimor::makeBreath,
};

// Each generator alone, all nine in a row, then all nine through a fresh cache (adding the sound
// record's analysis), all on the calling thread.
void benchFactorySounds (pelimor::bench::Table& table)
{
    const auto names = pelimor::FactorySounds::names();
    double total = 0.0;
    for (int i = 0; i < pelimor::FactorySounds::numSounds; ++i)
    {
        // Declared outside the timed call, so freeing the samples is not counted.
        juce::AudioBuffer<float> buffer;
        const double seconds = pelimor::bench::secondsOf ([&] { buffer = generators[i](); });
        total += seconds;
        table.add ("factorysounds", "synthesise " + names[i].toStdString(), seconds * 1000.0, "ms");
    }
    table.add ("factorysounds", "synthesise all nine (sum of the above)", total * 1000.0, "ms");

    const auto cache = std::make_shared<pelimor::FactorySounds>();
    const double cached = pelimor::bench::secondsOf ([&] {
        for (int i = 0; i < pelimor::FactorySounds::numSounds; ++i)
            cache->get (i);
    });
    table.add ("factorysounds", "all nine through a new cache, with analysis", cached * 1000.0, "ms");

    const double again = pelimor::bench::secondsOf ([&] {
        for (int i = 0; i < pelimor::FactorySounds::numSounds; ++i)
            cache->get (i);
    });
    table.add ("factorysounds", "all nine again from the cache", again * 1e6, "us");
    // The peak belongs to the whole process, so benchmarks that ran earlier in the same run can
    // raise it.
    table.add ("factorysounds", "peak memory", pelimor::bench::peakMemoryMb(), "MB");
}

const pelimor::bench::Registrar registrar ("factorysounds", benchFactorySounds);
} // namespace
