#include "plugin/StepSequence.h"

#include "plugin/PelimorProcessor.h"

#include <cstdlib>

namespace pelimor
{
namespace
{
// Splits at every `separator`, keeping empty parts, up to `maxParts` parts (the rest is never
// read); an empty text gives no parts.
juce::StringArray splitKeepingEmpty (const juce::String& text, juce::juce_wchar separator, int maxParts)
{
    juce::StringArray parts;
    if (text.isEmpty())
        return parts;

    int start = 0;
    while (parts.size() < maxParts)
    {
        const int next = text.indexOfChar (start, separator);
        if (next < 0)
        {
            parts.add (text.substring (start));
            return parts;
        }
        parts.add (text.substring (start, next));
        start = next + 1;
    }
    return parts;
}

// A C-library decimal conversion: white space, an optional sign, digits; no digits read 0.
// strtol saturates instead of overflowing, and the caller clamps the result.
long readInteger (const juce::String& text)
{
    const auto utf8 = text.toStdString();
    return std::strtol (utf8.c_str(), nullptr, 10);
}

int32_t clampTo (long value, int32_t low, int32_t high)
{
    return (int32_t) (value < low ? low : (value > high ? high : value));
}
} // namespace

juce::String sequenceToText (const Step (&steps)[numSteps])
{
    juce::StringArray tokens;
    for (const auto& step : steps)
        tokens.add (juce::String (step.slice.load()) + ":" + juce::String (step.pitch.load()) + ":"
                    + juce::String (step.level.load()) + ":" + juce::String (step.chance.load()));
    return tokens.joinIntoString (" ");
}

void sequenceFromText (Step (&steps)[numSteps], const juce::String& text)
{
    const auto tokens = splitKeepingEmpty (text, ' ', numSteps);

    for (int i = 0; i < numSteps; ++i)
    {
        juce::String token = i < tokens.size() ? tokens[i] : juce::String();
        if (token.isEmpty())
            token = juce::String (i) + ":0:100:100";

        const auto parts = splitKeepingEmpty (token, ':', 4);
        long fields[4] = {};
        for (int f = 0; f < 4; ++f)
            fields[f] = f < parts.size() ? readInteger (parts[f]) : 0;

        steps[i].slice.exchange (clampTo (fields[0], -1, 15));
        steps[i].pitch.exchange (clampTo (fields[1], -12, 12));
        steps[i].level.exchange (clampTo (fields[2], 0, 100));
        steps[i].chance.exchange (clampTo (fields[3], 0, 100));
    }
}

juce::String PelimorProcessor::getSequence() const
{
    return sequenceToText (steps);
}

void PelimorProcessor::setSequence (const juce::String& text)
{
    sequenceFromText (steps, text);
}
} // namespace pelimor
