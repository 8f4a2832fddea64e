/*
 * Pins the nine built-in sounds to recorded figures and checks how the objects that hand them out
 * cache and share their results. Tables in index order drive the checks, so a sound's name,
 * figures and generator must all stand at the same position. The comparisons of finished audio
 * read a cache common to the tests, while the repeat-synthesis test calls the generators directly
 * to get an independent result. The tests of lifetime and of threads use other instances, because
 * they depend on when a sound is first made or its owner let go.
 */
#include "RenderedSounds.h"

#include "sounds/BuiltInSounds.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

using namespace pelimor;

namespace
{
// Figures of each finished sound, taken from a synthesis checked bit for bit against a second one.
struct Expected
{
    const char* name;
    int samples;
    // Sums over the whole buffer, which catch a change that the two single samples below would
    // miss.
    test::Checksum checksum;
    // Sample 44100 of the left channel, counted from 0; even the shortest sound, with 176400
    // samples, reaches it.
    float leftAtOneSecond;
    float rightAtOneSecond;
};

// The position is the factory index. Lengths are at 44100 Hz, so 396900 samples are 9 s.
const Expected expectedSounds[FactorySounds::numSounds] = {
    { "Choir", 396900, { 24395.44709, 24273.9348, -1310.15256 }, -0.185787246f, -0.254444152f },
    { "Felt", 423360, { 17563.74676, 17513.93869, 178.9834288 }, 0.0360469483f, 0.00112266676f },
    { "Bells", 441000, { 12884.00846, 12727.55623, 686.7346743 }, 0.0392907336f, 0.00451285718f },
    { "Strings", 441000, { 39421.97799, 39334.467, 1424.58423 }, 0.238863364f, -0.297050476f },
    { "Harp", 352800, { 3177.395235, 2986.150337, 365.2574618 }, 0.0169752836f, -0.00252411165f },
    { "Glass", 441000, { 37257.94351, 37179.67389, 935.1212469 }, -0.0295062941f, -0.0143872825f },
    { "Drums", 176400, { 5616.75612, 5254.80772, -20.42729267 }, -0.0828959346f, -0.0977077112f },
    { "Dusk", 529200, { 24726.53317, 24312.69294, 5694.685519 }, -0.0711179152f, -0.116959818f },
    { "Breath", 352800, { 43964.57566, 43844.52517, 7151.987896 }, 0.273445487f, 0.259080738f },
};

using Generator = juce::AudioBuffer<float> (*)();
// Must follow the order of the table above: entry i is compared with cached sound i.
constexpr Generator generators[FactorySounds::numSounds] = { makeChoir, makeFelt,  makeBells, makeStrings, makeHarp,
                                                              makeGlass, makeDrums, makeDusk,  makeBreath };

// Must stay above 0, since the cache test also asks for the sound just before it.
constexpr int drumsIndex = 6;
} // namespace

TEST (FactorySounds, NamesInIndexOrder)
{
    const auto names = FactorySounds::names();
    ASSERT_EQ (names.size(), FactorySounds::numSounds);
    for (int i = 0; i < FactorySounds::numSounds; ++i)
        EXPECT_EQ (names[i], juce::String (expectedSounds[i].name));
}

TEST (FactorySounds, IndexOfIsExactAndCaseSensitive)
{
    // No match gives -1, as 0 is a real index. The near misses differ by case, by a space at
    // either end or by one extra letter.
    const struct
    {
        const char* name;
        int index;
    } cases[] = { { "Choir", 0 }, { "Felt", 1 },   { "Bells", 2 }, { "Strings", 3 }, { "Harp", 4 },
                  { "Glass", 5 }, { "Drums", 6 },  { "Dusk", 7 },  { "Breath", 8 },  { "harp", -1 },
                  { "HARP", -1 }, { "Harp ", -1 }, { " Harp", -1 }, { "", -1 },      { "Harps", -1 } };
    for (const auto& c : cases)
        EXPECT_EQ (FactorySounds::indexOf (c.name), c.index) << '"' << c.name << '"';
}

TEST (FactorySounds, NullOutsideTheNineSounds)
{
    // 9 is the first index past the end; the two extremes would expose a range check that
    // overflows.
    FactorySounds sounds;
    for (int index : { -1, 9, 10, 100, INT_MIN, INT_MAX })
        EXPECT_EQ (sounds.get (index), nullptr) << index;
}

TEST (FactorySounds, EverySoundMatchesItsRecordedFigures)
{
    for (int i = 0; i < FactorySounds::numSounds; ++i)
    {
        const auto& e = expectedSounds[i];
        SCOPED_TRACE (e.name);
        const auto sound = test::renderedSounds().get (i);
        // Stops the test here, since the lines below dereference the pointer.
        ASSERT_NE (sound, nullptr);
        EXPECT_EQ (sound->name, juce::String (e.name));
        EXPECT_EQ (sound->factoryIndex, i);
        EXPECT_EQ (sound->sampleRate, 44100.0);
        // The peak is 0.8, and 0.8 times this gain of 1.1125 is 0.89.
        EXPECT_NEAR (sound->gain, 0.89f / 0.8f, 1e-5f);
        EXPECT_EQ (sound->rootNote, -1.0f);
        EXPECT_EQ (sound->tuneOffset, 0.0f);
        EXPECT_EQ (sound->flac.getSize(), (size_t) 0);
        EXPECT_TRUE (sound->path.isEmpty());

        const auto& buffer = sound->levels[0];
        ASSERT_EQ (buffer.getNumChannels(), 2);
        // Must hold before the loops below, which index the buffer by the recorded length.
        ASSERT_EQ (buffer.getNumSamples(), e.samples);

        float peak = 0.0f;
        bool finite = true;
        for (int c = 0; c < 2; ++c)
        {
            peak = juce::jmax (peak, buffer.getMagnitude (c, 0, e.samples));
            // Gathered into one flag, so that a bad buffer gives one failure instead of one for
            // each sample.
            for (int k = 0; k < e.samples; ++k)
                finite = finite && std::isfinite (buffer.getSample (c, k));

            // Fades of 176 samples at both ends.
            EXPECT_EQ (buffer.getSample (c, 0), 0.0f);
            for (int k = 0; k < 176; ++k)
            {
                // The bound rises linearly: at k = 88 it is 0.4. The small addition allows for
                // float rounding.
                EXPECT_LE (std::abs (buffer.getSample (c, k)), 0.8f * (float) k / 176.0f + 1e-6f) << k;
                // Counted back from the end with k + 1, so the last sample may still reach 0.8 /
                // 176, about 0.0045, whereas the first must be exactly zero.
                EXPECT_LE (std::abs (buffer.getSample (c, e.samples - 1 - k)), 0.8f * (float) (k + 1) / 176.0f + 1e-6f) << k;
            }
        }
        EXPECT_TRUE (finite);
        EXPECT_NEAR (peak, 0.8f, 1e-6f);

        EXPECT_NEAR (buffer.getSample (0, 44100), e.leftAtOneSecond, 1e-5f);
        EXPECT_NEAR (buffer.getSample (1, 44100), e.rightAtOneSecond, 1e-5f);

        // Identical on one machine; the tolerance allows for another mathematical library.
        const auto sum = test::checksumOf (buffer);
        // Scaled by the energy for all three sums, because the balance is a difference that can
        // lie near zero: for Drums it is about -20 against an energy of 5617, which allows 0.056.
        const double tolerance = 1e-5 * e.checksum.energy;
        EXPECT_NEAR (sum.energy, e.checksum.energy, tolerance);
        EXPECT_NEAR (sum.lagProduct, e.checksum.lagProduct, tolerance);
        EXPECT_NEAR (sum.balance, e.checksum.balance, tolerance);
    }
}

TEST (FactorySounds, EverySynthesisGivesTheSameSamples)
{
    for (int i = 0; i < FactorySounds::numSounds; ++i)
    {
        SCOPED_TRACE (expectedSounds[i].name);
        const auto& cached = test::renderedBuffer (i);
        // Bypasses the cache. Any random numbers a generator uses must therefore start from the
        // same state at each call, or the bytes differ.
        const auto again = generators[i]();
        // Both sizes must agree first, since the comparison below reads as many bytes from each
        // buffer as the cached one holds.
        ASSERT_EQ (again.getNumSamples(), cached.getNumSamples());
        ASSERT_EQ (again.getNumChannels(), cached.getNumChannels());
        for (int c = 0; c < cached.getNumChannels(); ++c)
            EXPECT_EQ (std::memcmp (again.getReadPointer (c), cached.getReadPointer (c),
                                    sizeof (float) * (size_t) cached.getNumSamples()),
                       0);
    }
}

TEST (FactorySounds, CachedSoundIsTheSameObjectEveryTime)
{
    auto& sounds = test::renderedSounds();
    const auto first = sounds.get (drumsIndex);
    const auto second = sounds.get (drumsIndex);
    EXPECT_EQ (first.get(), second.get());
    EXPECT_NE (sounds.get (drumsIndex - 1).get(), first.get());
}

TEST (FactorySounds, SharedInstanceLivesWhileHeldAndIsMadeAnewAfterwards)
{
    std::weak_ptr<FactorySounds> watch;
    // Outlives the block below, so the old sound keeps its memory and a new one cannot turn up at
    // the same address.
    SampleData::Ptr earlier;
    {
        const auto one = FactorySounds::shared();
        const auto two = FactorySounds::shared();
        ASSERT_EQ (one.get(), two.get());
        earlier = one->get (drumsIndex);
        EXPECT_EQ (two->get (drumsIndex).get(), earlier.get());
        watch = one;
    }
    // Holds only if nothing else in the process still owns the shared instance at this point.
    EXPECT_TRUE (watch.expired());

    const auto later = FactorySounds::shared();
    // The first pointer is still held, so the second call must find that instance.
    EXPECT_EQ (later, FactorySounds::shared());
    const auto again = later->get (drumsIndex);
    ASSERT_NE (again, nullptr);
    EXPECT_NE (again.get(), earlier.get());
    // A different object but the same samples, bit for bit in the left channel.
    EXPECT_EQ (std::memcmp (again->levels[0].getReadPointer (0), earlier->levels[0].getReadPointer (0),
                            sizeof (float) * (size_t) earlier->levels[0].getNumSamples()),
               0);
}

TEST (FactorySounds, ConcurrentRequestsSynthesiseOnce)
{
    // A fresh instance, so that no earlier test has already made the sound and the threads can
    // meet on the first request.
    FactorySounds sounds;
    SampleData::Ptr results[4];
    std::vector<std::thread> threads;
    // Each thread writes its own element, so the array needs no lock; the reference names the
    // element itself and stays valid after the loop moves on.
    for (auto& result : results)
        threads.emplace_back ([&sounds, &result] { result = sounds.get (drumsIndex); });
    // All must finish before the results are read.
    for (auto& thread : threads)
        thread.join();
    for (const auto& result : results)
    {
        ASSERT_NE (result, nullptr);
        // Equal samples would not be enough: one shared address shows that every caller received
        // the same object.
        EXPECT_EQ (result.get(), results[0].get());
    }
}
