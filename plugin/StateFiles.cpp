#include "plugin/PelimorProcessor.h"

#include "sounds/AudioFileChecks.h"
#include "sounds/FileNames.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>

namespace pelimor
{
namespace
{
const juce::Identifier stateRootType ("Pelimor");
const juce::Identifier paramsType ("Params");
const juce::Identifier soundType ("Sound");
const juce::Identifier parameterType ("PARAM");

// The largest state written is a 60 s stereo 24-bit FLAC copy at 384 kHz, the highest rate the
// FLAC writer takes: 138 MB in the worst (verbatim) case, plus frame headers and a few kB of
// parameters. Anything larger is not a state of ours.
constexpr size_t maxStateBytes = 160u * 1024u * 1024u;

// A state holds a root, "Params" with one entry per parameter and "Sound": three levels and about
// fifty trees. The limits leave room for that and stop a blob from asking for millions of trees.
constexpr int maxTreeDepth = 8;
constexpr int maxTrees = 4096;
constexpr int maxProperties = 16384;

// The value markers of the framework's binary value-tree stream that a state may hold.
enum ValueMarker : uint8_t
{
    intMarker = 1,
    trueMarker = 2,
    falseMarker = 3,
    doubleMarker = 4,
    stringMarker = 5,
    int64Marker = 6,
    binaryMarker = 8,
};

// Walks a binary value-tree stream with bounds before the framework's reader sees it: that reader
// trusts every count and size it finds. Passing means the reader consumes only whole items inside
// the bytes, recurses at most maxTreeDepth levels and allocates in proportion to the bytes.
class StateStreamCheck
{
public:
    StateStreamCheck (const uint8_t* bytes, size_t count) : data (bytes), size (count) {}

    bool passes() { return tree (1); }

private:
    size_t left() const { return size - position; }

    bool byte (uint8_t& value)
    {
        if (left() < 1)
            return false;
        value = data[position++];
        return true;
    }

    bool skip (size_t count)
    {
        if (count > left())
            return false;
        position += count;
        return true;
    }

    // A compressed integer as the stream writes it (a length byte, then up to four little-endian
    // bytes). Negative values and values that the reader would misread are refused.
    bool count (int& value)
    {
        uint8_t lengthByte = 0;
        if (! byte (lengthByte))
            return false;
        if ((lengthByte & 0x80) != 0 || lengthByte > 4 || lengthByte > left())
            return false;

        uint32_t number = 0;
        for (int i = 0; i < lengthByte; ++i)
            number |= (uint32_t) data[position++] << (8 * i);

        if (number > (uint32_t) std::numeric_limits<int>::max())
            return false;
        value = (int) number;
        return true;
    }

    // Well-formed UTF-8 up to the first zero within `length` bytes. The framework decodes some
    // malformed sequences (overlong forms) and then writes its strings back with a different
    // length, losing the terminator, so a state holding one would make every later save unreadable.
    bool validText (size_t start, size_t length) const
    {
        const uint8_t* text = data + start;
        size_t i = 0;
        while (i < length && text[i] != 0)
        {
            const uint8_t lead = text[i];
            int extra = 0;
            uint8_t low = 0x80, high = 0xbf; // range of the first continuation byte

            if (lead < 0x80)
                extra = 0;
            else if (lead >= 0xc2 && lead <= 0xdf)
                extra = 1;
            else if (lead >= 0xe0 && lead <= 0xef)
            {
                extra = 2;
                low = lead == 0xe0 ? 0xa0 : 0x80;
                high = lead == 0xed ? 0x9f : 0xbf;
            }
            else if (lead >= 0xf0 && lead <= 0xf4)
            {
                extra = 3;
                low = lead == 0xf0 ? 0x90 : 0x80;
                high = lead == 0xf4 ? 0x8f : 0xbf;
            }
            else
                return false;

            if (extra > 0 && length - i <= (size_t) extra)
                return false;
            for (int k = 1; k <= extra; ++k)
            {
                const uint8_t next = text[i + (size_t) k];
                if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xbf))
                    return false;
            }
            i += (size_t) extra + 1;
        }
        return true;
    }

    // A zero-terminated name or type; the reader takes an empty one as the end of the data.
    bool name()
    {
        const size_t start = position;
        while (position < size && data[position] != 0)
            ++position;
        if (position >= size || position == start)
            return false;
        ++position;
        return validText (start, position - start);
    }

    bool value()
    {
        int numBytes = 0;
        if (! count (numBytes))
            return false;
        if (numBytes == 0)
            return true; // a void value
        if ((size_t) numBytes > left())
            return false;

        uint8_t marker = 0;
        byte (marker);
        const size_t payload = (size_t) numBytes - 1;

        switch (marker)
        {
            case intMarker: return payload == 4 && skip (payload);
            case int64Marker:
            case doubleMarker: return payload == 8 && skip (payload);
            case trueMarker:
            case falseMarker: return payload == 0;
            case binaryMarker: return skip (payload);
            case stringMarker:
            {
                // The payload is the text and its terminating zero.
                const size_t start = position;
                if (payload < 1 || ! skip (payload) || data[position - 1] != 0)
                    return false;
                return validText (start, payload);
            }
            default: return false;
        }
    }

    bool tree (int depth)
    {
        if (depth > maxTreeDepth || ++trees > maxTrees || ! name())
            return false;

        int numProperties = 0;
        if (! count (numProperties) || (size_t) numProperties > left())
            return false;
        properties += numProperties;
        if (properties > maxProperties)
            return false;
        for (int i = 0; i < numProperties; ++i)
            if (! name() || ! value())
                return false;

        int numChildren = 0;
        if (! count (numChildren) || (size_t) numChildren > left() || numChildren > maxTrees)
            return false;
        for (int i = 0; i < numChildren; ++i)
            if (! tree (depth + 1))
                return false;

        return true;
    }

    const uint8_t* data;
    size_t size;
    size_t position = 0;
    int trees = 0;
    int properties = 0;
};

// The tree held in outside bytes (a host's state, a preset file), or an invalid tree when the
// bytes fail the checks. Bytes after the root's end are ignored, as the framework's reader does.
juce::ValueTree readStateTree (const void* data, size_t size)
{
    if (data == nullptr || size == 0 || size > maxStateBytes)
        return {};

    StateStreamCheck check (static_cast<const uint8_t*> (data), size);
    if (! check.passes())
        return {};

    return juce::ValueTree::readFromData (data, size);
}

bool isNumber (const juce::var& value)
{
    return value.isInt() || value.isInt64() || value.isDouble() || value.isBool();
}

// An integer property. The framework's own conversions overflow on large or non-finite values,
// so numbers are clamped first and text is read as the C library reads a decimal integer.
int integerOf (const juce::var& value)
{
    if (value.isString())
        return (int) juce::jlimit (-1000000000LL, 1000000000LL,
                                   std::strtoll (value.toString().toRawUTF8(), nullptr, 10));
    if (! isNumber (value))
        return 0;
    const double number = value;
    if (! std::isfinite (number))
        return 0;
    return (int) juce::jlimit (-1.0e9, 1.0e9, number);
}

// A copy of a stored parameter tree that the parameter state can take as it stands. Entries that
// are not parameter entries, name no parameter, repeat an id or hold a value that is not a finite
// number are dropped and those parameters take their defaults; values outside a range are clamped.
juce::ValueTree sanitisedParameters (const juce::ValueTree& stored, juce::AudioProcessorValueTreeState& parameters)
{
    static const juce::Identifier idProperty ("id");
    static const juce::Identifier valueProperty ("value");

    auto tree = stored.createCopy();
    std::set<juce::String> seen;

    for (int i = 0; i < tree.getNumChildren();)
    {
        auto entry = tree.getChild (i);
        const auto id = entry[idProperty];
        auto* parameter = id.isString() ? parameters.getParameter (id.toString()) : nullptr;
        bool keep = entry.hasType (parameterType) && parameter != nullptr && seen.count (id.toString()) == 0;

        // The framework would use the default for a missing value but not write it back.
        if (keep && ! entry.hasProperty (valueProperty))
            entry.setProperty (valueProperty, parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);

        if (keep)
        {
            const auto value = entry[valueProperty];
            const double number = isNumber (value) ? (double) value : std::nan ("");
            keep = std::isfinite (number);
            if (keep)
            {
                const auto& range = parameter->getNormalisableRange();
                const double clamped = juce::jlimit ((double) range.start, (double) range.end, number);
                if (clamped != number)
                    entry.setProperty (valueProperty, clamped, nullptr);
            }
        }

        if (keep)
        {
            seen.insert (id.toString());
            ++i;
        }
        else
        {
            tree.removeChild (i, nullptr);
        }
    }

    // Parameters without an entry get their default, as the framework gives them, written out so
    // that the next save holds it too.
    for (auto* parameter : parameters.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr || seen.count (ranged->getParameterID()) != 0)
            continue;

        juce::ValueTree entry (parameterType);
        entry.setProperty (idProperty, ranged->getParameterID(), nullptr);
        entry.setProperty (valueProperty, ranged->convertFrom0to1 (ranged->getDefaultValue()), nullptr);
        tree.appendChild (entry, nullptr);
    }

    return tree;
}

// A path is stored as text; one whose bytes are not valid UTF-8 (a name from a file system in
// another encoding) is stored as its bytes, which text would not keep.
juce::var storedPath (const juce::String& path)
{
    if (isValidUtf8 (path))
        return path;
    return juce::MemoryBlock (path.toRawUTF8(), std::strlen (path.toRawUTF8()));
}

juce::String pathFrom (const juce::var& stored)
{
    if (const auto* block = stored.getBinaryData())
    {
        const auto* bytes = static_cast<const char*> (block->getData());
        return juce::String (juce::CharPointer_UTF8 (bytes), juce::CharPointer_UTF8 (bytes + block->getSize()));
    }
    return stored.toString();
}

// The file name of a stored path, whichever system wrote it.
juce::String fileNameOf (const juce::String& path)
{
    return readableText (path).fromLastOccurrenceOf ("\\", false, false).fromLastOccurrenceOf ("/", false, false);
}

// Only a stored path that can be an audio file of this machine is opened: an absolute path (a
// Windows path from another machine is not one here) to a regular file, so that opening it never
// blocks on a FIFO or device, with a registered audio extension.
bool isOpenableAudioPath (const juce::String& path, juce::AudioFormatManager& formats)
{
    if (! juce::File::isAbsolutePath (path) || path.startsWithChar ('~'))
        return false;

    const juce::File file (path);
    const auto extension = extensionOf (file);
    return extension.isNotEmpty() && formats.findFormatForFileExtension (extension) != nullptr
           && isRegularFile (file);
}

// The preset name of a file: its name up to the last dot.
juce::String presetNameOf (const juce::File& file)
{
    const auto name = file.getFileName();
    const int dot = name.lastIndexOfChar ('.');
    return dot < 0 ? name : name.substring (0, dot);
}

bool readPresetBytes (const juce::File& file, juce::MemoryBlock& bytes)
{
    if (! isRegularFile (file) || file.getSize() > (juce::int64) maxStateBytes)
        return false;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;

    // One byte more than the cap reveals a file that grew after its size was read.
    in.readIntoMemoryBlock (bytes, (ssize_t) maxStateBytes + 1);
    return bytes.getSize() <= maxStateBytes;
}
} // namespace

juce::ValueTree PelimorProcessor::buildState()
{
    juce::ValueTree state (stateRootType);
    state.setProperty ("version", 2, nullptr);
    state.setProperty ("keep", keepSound.load(), nullptr);
    state.setProperty ("preset", getPresetName(), nullptr);
    state.setProperty ("sequence", getSequence(), nullptr);
    state.appendChild (apvts.copyState(), nullptr);

    if (const auto sound = getCurrentSample())
    {
        juce::ValueTree description (soundType);
        description.setProperty ("name", sound->name, nullptr);
        if (sound->factoryIndex < 0 && sound->flac.getSize() > 0)
            description.setProperty ("flac", sound->flac, nullptr);
        if (sound->factoryIndex >= 0)
            description.setProperty ("factory", FactorySounds::names()[sound->factoryIndex], nullptr);
        if (sound->path.isNotEmpty())
            description.setProperty ("path", storedPath (sound->path), nullptr);
        state.appendChild (description, nullptr);
    }

    return state;
}

bool PelimorProcessor::applyState (const juce::ValueTree& state)
{
    if (! state.isValid() || ! state.hasType (stateRootType))
        return false;

    const auto storedParameters = state.getChildWithName (paramsType);
    if (! storedParameters.isValid())
        return false;

    apvts.replaceState (sanitisedParameters (storedParameters, apvts));

    if (integerOf (state["version"]) < 2)
        setPlainValue ("intune", 0.0f);

    keepSound = (bool) state.getProperty ("keep", true);

    ++loadGeneration;
    loading = false;

    setSequence (state["sequence"].toString());
    setPresetName (state["preset"].toString());

    const auto description = state.getChildWithName (soundType);
    SampleData::Ptr sound;

    if (description.hasProperty ("factory"))
    {
        sound = factorySounds->get (FactorySounds::indexOf (description["factory"].toString()));
    }
    else if (const auto* flac = description["flac"].getBinaryData())
    {
        sound = SampleData::fromFlac (*flac, description["name"].toString());
        if (sound != nullptr && description.hasProperty ("path"))
            sound->path = pathFrom (description["path"]);
    }
    else if (description.hasProperty ("path"))
    {
        const auto path = pathFrom (description["path"]);
        juce::String error;
        if (isOpenableAudioPath (path, formatManager))
            sound = SampleData::fromFile (formatManager, juce::File (path), error);

        if (sound == nullptr)
        {
            const juce::ScopedLock scope (stateLock);
            statusMessage = "Can't find " + fileNameOf (path) + ". Drop it here again.";
        }
    }

    setCurrentSample (sound);
    return true;
}

void PelimorProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    ensureSoundLoaded();
    const auto state = buildState();

    // Sized up front so a large FLAC copy is not copied again each time the block grows.
    size_t expected = 64 * 1024;
    for (const auto& child : state)
        if (const auto* flac = child["flac"].getBinaryData())
            expected += flac->getSize();

    destData.setSize (expected);
    juce::MemoryOutputStream stream (destData, false);
    state.writeToStream (stream);
    stream.flush();
    destData.setSize (stream.getDataSize());
}

void PelimorProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (sizeInBytes > 0)
        applyState (readStateTree (data, (size_t) sizeInBytes));
}

bool PelimorProcessor::savePresetFile (const juce::File& file)
{
    setPresetName (presetNameOf (file));

    juce::MemoryBlock bytes;
    {
        juce::MemoryOutputStream stream (bytes, false);
        buildState().writeToStream (stream);
    }

    if (file.isDirectory() || ! file.getParentDirectory().createDirectory())
        return false;

    // Written beside the target and renamed over it, so a failed write leaves the old file whole.
    const juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk() || ! out.write (bytes.getData(), bytes.getSize()))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}

bool PelimorProcessor::loadPresetFile (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! readPresetBytes (file, bytes))
        return false;

    if (! applyState (readStateTree (bytes.getData(), bytes.getSize())))
        return false;

    setPresetName (presetNameOf (file));
    return true;
}

juce::File PelimorProcessor::presetsFolder()
{
    auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    if (documents == juce::File())
        documents = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    return documents.getChildFile ("Pelimor Presets");
}

juce::String PelimorProcessor::getPresetName() const
{
    const juce::ScopedLock scope (stateLock);
    return presetName;
}

void PelimorProcessor::setPresetName (const juce::String& name)
{
    const juce::ScopedLock scope (stateLock);
    presetName = name;
}

juce::String PelimorProcessor::takeStatusMessage()
{
    const juce::ScopedLock scope (stateLock);
    auto message = statusMessage;
    statusMessage.clear();
    return message;
}
} // namespace pelimor
