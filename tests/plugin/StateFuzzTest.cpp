/*
 * Feeds damaged, edge-case and oversized saved states to the processor and checks that each is
 * either refused without a trace or applied in full. StreamBytes and its helpers build binary
 * value-tree streams byte by byte for the hand-made cases, while mutated corrupts real saved
 * states at random for the sharded run. A refusal is proved by comparing the state, or a cheaper
 * Fingerprint of it, with one taken before. In the sharded run a change of loadGeneration marks a
 * blob as applied; its settings must then be in range and survive a save and restore, after which
 * the starting state is put back for the next blob.
 */
#include "StateTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>

using namespace pelimor;
using namespace pelimor::test;

using StateFuzz = WithBuiltInSounds;

namespace
{
// Writes the pieces of a binary value-tree stream by hand, so a test can say exactly what is wrong.
struct StreamBytes
{
    // Each int is narrowed to one byte. Like the other writers it returns the object itself, so
    // calls can be chained in stream order.
    StreamBytes& raw (std::initializer_list<int> values)
    {
        for (int v : values)
            data.push_back ((uint8_t) v);
        return *this;
    }

    StreamBytes& name (const char* text)
    {
        // The + 1 copies the terminating zero too, which is what ends a name in the stream.
        data.insert (data.end(), text, text + std::strlen (text) + 1);
        return *this;
    }

    // Writes a number as a length byte of 4 and then four bytes, lowest first: 0x7fffffff becomes
    // 4, ff, ff, ff, 7f. The long form is used even for small values.
    StreamBytes& count (uint32_t value)
    {
        return raw ({ 4, (int) (value & 0xff), (int) ((value >> 8) & 0xff), (int) ((value >> 16) & 0xff), (int) (value >> 24) });
    }

    // The short form of a count: zero is a single 0 byte, and other values are a length byte of 1
    // and the value. The value must fit in one byte, so the range is 0 to 255.
    StreamBytes& small (int value) { return value == 0 ? raw ({ 0 }) : raw ({ 1, value }); }

    StreamBytes& append (const StreamBytes& other)
    {
        data.insert (data.end(), other.data.begin(), other.data.end());
        return *this;
    }

    // The MemoryBlock copies the bytes, so it stays valid after this object is changed or gone.
    juce::MemoryBlock block() const { return { data.data(), data.size() }; }

    std::vector<uint8_t> data;
};

// A root "Pelimor" with no properties whose children are an empty "Params" and then `tail`.
StreamBytes stateWith (const StreamBytes& tail)
{
    // The root announces two children and "Params" is the first, so tail has to be exactly one
    // tree for the stream to be well formed.
    StreamBytes bytes;
    bytes.name ("Pelimor").small (0).small (2);
    bytes.name ("Params").small (0).small (0);
    return bytes.append (tail);
}

// An empty tree of the given type.
StreamBytes emptyTree (const char* type)
{
    StreamBytes bytes;
    return bytes.name (type).small (0).small (0);
}

// A tree named "Extra" holding one property "p" whose value bytes follow.
StreamBytes propertyTree (std::initializer_list<int> value)
{
    // The value brings its own size prefix, which lets a case lie about it. For example { 1, 2, 5,
    // 0 } is a size of 2 in one byte, then type 5 (text) and its terminator, an empty string.
    StreamBytes bytes;
    bytes.name ("Extra").small (1).name ("p").raw (value);
    return bytes.small (0);
}

// Builds a chain of trees, each the single child of the one before: nested (3) writes child counts
// of 1, 1 and 0. Children directly follow their parent's counts, so a loop is enough and even
// 100000 levels need no recursion here.
StreamBytes nested (int depth)
{
    StreamBytes bytes;
    for (int i = 0; i < depth; ++i)
        bytes.name ("N").small (0).small (i + 1 < depth ? 1 : 0);
    return bytes;
}

// Checks the plain values against each parameter's own range and the steps against fixed limits.
// It relies on each parameter being a RangedAudioParameter.
bool parametersAreSane (PelimorProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const float value = plainValue (processor, ranged->getParameterID());
        const auto& range = ranged->getNormalisableRange();
        // The finite test is needed for NaN, which compares false with both bounds and would
        // otherwise pass as in range.
        if (! std::isfinite (value) || value < range.start || value > range.end)
            return false;
    }
    for (const auto& step : processor.steps)
        if (step.slice < -1 || step.slice > 15 || step.pitch < -12 || step.pitch > 12 || step.level < 0
            || step.level > 100 || step.chance < 0 || step.chance > 100)
            return false;
    return true;
}

// What a restore can change, cheap enough to take after every blob.
struct Fingerprint
{
    // Keeps a reference to the sound, so its address cannot be reused by a new sound while the
    // fingerprint lives.
    explicit Fingerprint (PelimorProcessor& processor)
        : sequence (processor.getSequence()), presetName (processor.getPresetName()),
          keep (processor.keepSound.load()), sound (processor.getCurrentSample())
    {
        for (auto* parameter : processor.getParameters())
            values.push_back (parameter->getValue());
    }

    // Floats are compared exactly because a refused state must not touch them at all. Sounds are
    // compared by pointer, so reloading an equal sound counts as a change.
    bool operator== (const Fingerprint& other) const
    {
        return values == other.values && sequence == other.sequence && presetName == other.presetName
               && keep == other.keep && sound == other.sound;
    }

    std::vector<float> values;
    juce::String sequence, presetName;
    bool keep;
    SampleData::Ptr sound;
};

// Every setting a state carries, as text.
juce::String summaryOf (PelimorProcessor& processor)
{
    // Text is compared here, so a mismatch prints the differing settings. The audio itself is
    // represented only by its length in samples, and without a sound that last part is left out.
    juce::String text;
    for (auto* parameter : processor.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();
        text << id << "=" << juce::String (plainValue (processor, id), 6) << " ";
    }
    text << processor.getSequence() << "|" << processor.getPresetName() << "|" << (int) processor.keepSound.load();
    if (const auto sound = processor.getCurrentSample())
        text << "|" << sound->name << "|" << sound->path << "|" << sound->factoryIndex << "|" << sound->levels[0].getNumSamples();
    return text;
}

// Applies one of six kinds of damage to a copy of base, which must not be empty because the random
// positions are drawn from its size. The flag is set only by the plain cut, since that is the one
// kind the caller expects to see refused without exception.
juce::MemoryBlock mutated (const juce::MemoryBlock& base, juce::Random& random, bool& truncated)
{
    std::vector<uint8_t> bytes (static_cast<const uint8_t*> (base.getData()),
                                static_cast<const uint8_t*> (base.getData()) + base.getSize());
    // Reads the size afresh on each call, so a position drawn after an edit still lies inside the
    // vector.
    const auto at = [&] { return (size_t) random.nextInt ((int) bytes.size()); };
    static const uint8_t special[] = { 0x00, 0x01, 0x04, 0x05, 0x07, 0x08, 0x7f, 0x80, 0x84, 0xff };

    truncated = false;
    switch (random.nextInt (6))
    {
        case 0:
            // The new size is between 0 and size - 1, so at least one byte is lost and the result
            // may be empty.
            bytes.resize ((size_t) random.nextInt ((int) bytes.size()));
            truncated = true;
            break;
        case 1:
            // Flips one to four bits. Two flips can hit the same bit and cancel out, so a blob may
            // equal its base and rightly be accepted.
            for (int i = 1 + random.nextInt (4); --i >= 0;)
                bytes[at()] ^= (uint8_t) (1 << random.nextInt (8));
            break;
        case 2:
            // Half of the overwritten bytes come from the list of special values, which includes
            // length bytes such as 0x04 and 0x84 that the hand-made streams use to open a count.
            for (int i = 1 + random.nextInt (4); --i >= 0;)
                bytes[at()] = random.nextBool() ? special[random.nextInt (10)] : (uint8_t) random.nextInt (256);
            break;
        case 3:
        {
            const auto where = bytes.begin() + (std::ptrdiff_t) at();
            std::vector<uint8_t> extra ((size_t) (1 + random.nextInt (8)));
            for (auto& b : extra)
                b = (uint8_t) random.nextInt (256);
            bytes.insert (where, extra.begin(), extra.end());
            break;
        }
        case 4:
        {
            const size_t from = at();
            // Clipped to what is left: with 100 bytes and from at 90, at most 10 are removed. A
            // run that reaches the end also shortens the state, but does not set truncated.
            const size_t length = juce::jmin (bytes.size() - from, (size_t) (1 + random.nextInt (64)));
            bytes.erase (bytes.begin() + (std::ptrdiff_t) from, bytes.begin() + (std::ptrdiff_t) (from + length));
            break;
        }
        default:
        {
            const size_t from = at();
            const size_t length = juce::jmin (bytes.size() - from, (size_t) (1 + random.nextInt (64)));
            // Copied out first, because a vector cannot insert a range of its own elements into
            // itself. The place of insertion is drawn separately, so the chunk may land inside its
            // own source.
            const std::vector<uint8_t> chunk (bytes.begin() + (std::ptrdiff_t) from,
                                              bytes.begin() + (std::ptrdiff_t) (from + length));
            bytes.insert (bytes.begin() + (std::ptrdiff_t) at(), chunk.begin(), chunk.end());
            break;
        }
    }
    return { bytes.data(), bytes.size() };
}
} // namespace

TEST_F (StateFuzz, HandMadeHostileStreamsAreRefused)
{
    // The levels are counted below the root. With 8 of them the stream is refused, while the
    // accepted case in the next test has 7, so the limit is eight levels including the root.
    const auto depth = [] (int levels) {
        StreamBytes bytes;
        bytes.name ("Pelimor").small (0).small (2).append (emptyTree ("Params")).append (nested (levels));
        return bytes;
    };

    StreamBytes hugeChildren, hugeProperties, unterminated, emptyType, emptyName, badUtf8, cutUtf8;
    // Nothing follows the huge count, so a reader that allocated or looped by it before checking
    // the remaining bytes would fail here.
    hugeChildren.name ("Pelimor").small (0).count (0x7fffffff);
    hugeProperties.name ("Pelimor").count (0x7fffffff).name ("version");
    unterminated.raw ({ 'P', 'e', 'l', 'i', 'm', 'o', 'r' });
    emptyType.raw ({ 0, 0, 0 });
    emptyName.name ("Pelimor").small (1).raw ({ 0 }).raw ({ 5, 1, 2, 0, 0, 0 }).small (0);
    // The byte 0xff does not occur in valid UTF-8. In the next stream 0xe2 opens a three-byte
    // sequence, but the terminator follows at once, inside a value whose size is right.
    badUtf8.name ("Pel\xff" "imor").small (0).small (0);
    cutUtf8.append (stateWith (StreamBytes().name ("Sound").small (1).name ("name").raw ({ 3, 5, 0xe2, 0 }).small (0)));

    struct Case
    {
        const char* label;
        StreamBytes bytes;
    };
    // A set top bit in a length byte marks a negative number, so { 0x81, 1 } is -1. Value sizes
    // include the type byte: "an integer of three bytes" has size 4, one for the type and three of
    // payload.
    const Case cases[] = {
        { "a child count in the billions", hugeChildren },
        { "a property count in the billions", hugeProperties },
        { "a negative count", StreamBytes().name ("Pelimor").small (0).raw ({ 0x81, 1 }) },
        { "the most negative count", StreamBytes().name ("Pelimor").small (0).raw ({ 0x84, 0, 0, 0, 0x80 }) },
        { "a count of five bytes", StreamBytes().name ("Pelimor").small (0).raw ({ 5, 1, 0, 0, 0, 0 }) },
        { "a count above the largest int", StreamBytes().name ("Pelimor").small (0).count (0xffffffffu) },
        { "a count cut short", StreamBytes().name ("Pelimor").small (0).raw ({ 4, 2 }) },
        { "nesting 100000 levels deep", depth (100000) },
        { "nesting one level too deep", depth (8) },
        { "a type without its terminator", unterminated },
        { "an empty type", emptyType },
        { "an empty property name", emptyName },
        { "a type that is not UTF-8", badUtf8 },
        { "a value with a cut UTF-8 sequence", cutUtf8 },
        { "text without its terminator", stateWith (propertyTree ({ 5, 5, 'a', 'b', 'c', 'd' })) },
        { "text longer than the bytes", stateWith (propertyTree ({ 1, 200, 5, 'a', 0 })) },
        { "a binary block longer than the bytes", stateWith (propertyTree ({ 4, 0xff, 0xff, 0xff, 0x7f, 8, 1, 2 })) },
        { "an integer of three bytes", stateWith (propertyTree ({ 1, 4, 1, 0, 0, 0 })) },
        { "a double of four bytes", stateWith (propertyTree ({ 1, 5, 4, 0, 0, 0, 0 })) },
        { "a boolean with a payload", stateWith (propertyTree ({ 1, 2, 2, 1 })) },
        { "an array", stateWith (propertyTree ({ 1, 3, 7, 1, 0 })) },
        { "an undefined value", stateWith (propertyTree ({ 1, 1, 9 })) },
        { "an unknown value type", stateWith (propertyTree ({ 1, 2, 42, 0 })) },
        { "a value size cut short", stateWith (propertyTree ({ 4, 9 })) },
        { "fewer children than counted", StreamBytes().name ("Pelimor").small (0).small (3).append (emptyTree ("Params")) },
    };

    TemporaryFolder scratch;
    PelimorProcessor processor;
    // A name and a sound of its own make the state differ from a fresh processor, so a refusal
    // that reset things to defaults would be noticed.
    processor.setPresetName ("Untouched");
    processor.loadFactorySound (6);
    const auto before = stateOf (processor);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto block = c.bytes.block();
        // Each stream goes in twice, as a restored state and then as a preset file, and neither
        // route may change the saved bytes.
        restore (processor, block);
        EXPECT_TRUE (stateOf (processor) == before);

        const auto file = scratch.file ("Hostile.pelimor");
        ASSERT_TRUE (file.replaceWithData (block.getData(), block.getSize()));
        EXPECT_FALSE (processor.loadPresetFile (file));
        EXPECT_TRUE (stateOf (processor) == before);
    }
}

TEST_F (StateFuzz, WellFormedEdgesAreAccepted)
{
    struct Case
    {
        const char* label;
        StreamBytes bytes;
    };
    StreamBytes trailing = stateWith (emptyTree ("Extra"));
    // These bytes lie beyond the complete root tree, so reading has to stop at its end and ignore
    // them.
    trailing.raw ({ 1, 2, 3, 0xff });
    const Case cases[] = {
        { "nesting at the limit", StreamBytes().name ("Pelimor").small (0).small (2).append (emptyTree ("Params")).append (nested (7)) },
        { "bytes after the state", trailing },
        { "a void value", stateWith (propertyTree ({ 0 })) },
        { "an empty text", stateWith (propertyTree ({ 1, 2, 5, 0 })) },
        { "an empty binary block", stateWith (propertyTree ({ 1, 1, 8 })) },
        { "a 64-bit integer", stateWith (propertyTree ({ 1, 9, 6, 1, 0, 0, 0, 0, 0, 0, 0 })) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // A new processor for each case keeps one accepted state from hiding the failure of the
        // next.
        PelimorProcessor processor;
        processor.setPresetName ("Replaced");
        restore (processor, c.bytes.block());
        EXPECT_EQ (processor.getPresetName(), ""); // applied: the state names no preset
        EXPECT_EQ (processor.getCurrentSample(), nullptr);
    }
}

TEST_F (StateFuzz, StatesOverTheSizeCapAreRefused)
{
    PelimorProcessor processor;
    processor.setPresetName ("Untouched");
    const auto before = stateOf (processor);

    // A valid state padded past 160 MiB: refused before it is read.
    PelimorProcessor donor;
    donor.setPresetName ("Big");
    auto big = stateOf (donor);
    const size_t valid = big.getSize();
    // One byte over the limit, with the added space zero-filled. The valid state stays intact at
    // the front, so size is the only ground for refusal.
    big.setSize (160u * 1024u * 1024u + 1u, true);
    restore (processor, big);
    EXPECT_TRUE (stateOf (processor) == before);

    // Cut back to its original length the same block is accepted, which shows that its content was
    // not the reason.
    big.setSize (valid);
    restore (processor, big);
    EXPECT_EQ (processor.getPresetName(), "Big");
}

// 100000 mutated states in all, in four shards with seeds of their own so they run side by side.
class StateFuzzShard : public StateFuzz, public ::testing::WithParamInterface<int>
{
};

TEST_P (StateFuzzShard, CorruptAndTruncatedStatesNeverHarmThePreviousState)
{
    // Four shards of 25000 make up the 100000 states.
    constexpr int iterations = 25000;
    const int shard = GetParam();

    // Three kinds of saved state: a built-in sound, a user's sound with its FLAC copy, an old version.
    std::vector<juce::MemoryBlock> bases;
    {
        PelimorProcessor p;
        p.loadFactoryPreset (10);
        p.setPresetName ("Fuzz base");
        bases.push_back (stateOf (p));
    }
    {
        PelimorProcessor p;
        p.loadFactoryPreset (2);
        p.setCurrentSample (userSound (0.05, "Tiny", "/nowhere/Tiny.wav", true, 8000.0, 1));
        bases.push_back (stateOf (p));
    }
    {
        PelimorProcessor p;
        auto tree = treeOf (stateOf (p));
        // Imitates the old format by setting version 1 and taking out the "Sound" child.
        tree.setProperty ("version", 1, nullptr);
        tree.removeChild (tree.getChildWithName ("Sound"), nullptr);
        bases.push_back (bytesOf (tree));
    }

    PelimorProcessor processor, check;
    restore (processor, bases[0]);
    const auto previous = stateOf (processor);
    const Fingerprint previousPrint (processor);
    // Saving right after a restore has to reproduce the same bytes; the comparisons with previous
    // below depend on it.
    ASSERT_TRUE (previous == bases[0]);

    // A fixed seed makes a failing blob number reproducible, and adding the shard gives each shard
    // a different sequence.
    juce::Random random (0x5eed + shard);
    int truncations = 0, accepted = 0;
    const auto start = std::chrono::steady_clock::now();

    for (int i = 0; i < iterations; ++i)
    {
        bool truncated = false;
        const auto blob = mutated (bases[(size_t) (i % (int) bases.size())], random, truncated);
        // Read before the restore, because the comparison afterwards is what tells an applied blob
        // from a refused one.
        const int generation = processor.loadGeneration.load();
        restore (processor, blob);
        const bool applied = processor.loadGeneration.load() != generation; // each applied state advances it

        if (! applied)
        {
            // Refused: nothing changed. Whole bytes for every 16th blob, the fingerprint always.
            ASSERT_TRUE (Fingerprint (processor) == previousPrint) << "blob " << i;
            if (i % 16 == 0)
            {
                ASSERT_TRUE (stateOf (processor) == previous) << "blob " << i;
            }
        }
        else
        {
            // A state that lost its tail must not be applied in part.
            ASSERT_FALSE (truncated) << "truncated blob " << i << " was applied";
            ++accepted;
            ASSERT_TRUE (parametersAreSane (processor)) << "blob " << i;

            // What was accepted saves a state that restores to the same settings.
            restore (check, stateOf (processor));
            ASSERT_EQ (summaryOf (check), summaryOf (processor)) << "blob " << i;

            // Returns to the starting state, so the next refusal is again measured against
            // previous. The fingerprint compares sounds by pointer, so this has to bring back the
            // same sound object.
            restore (processor, bases[0]);
            ASSERT_TRUE (stateOf (processor) == previous);
        }
        truncations += truncated ? 1 : 0;
        // Takes any message a blob left, so that it does not carry over to the next one.
        processor.takeStatusMessage();
    }

    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    std::cout << "shard " << shard << ": " << iterations << " mutated states (" << truncations << " truncated, " << accepted
              << " accepted) in " << seconds << " s\n";
    // One kind of damage in six is a cut, so about 4167 of 25000 are expected; the bound of 3125
    // leaves room for chance.
    EXPECT_GT (truncations, iterations / 8);
    // Without a single accepted blob the checks in the applied branch would not have run.
    EXPECT_GT (accepted, 0);
}

// Range leaves out its end, so the shards are 0, 1, 2 and 3.
INSTANTIATE_TEST_SUITE_P (Shards, StateFuzzShard, ::testing::Range (0, 4));
