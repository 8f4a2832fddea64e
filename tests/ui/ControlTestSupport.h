/*
 * Supplies what tests of single controls share: a log of parameter gestures and values, a fixture
 * with a processor and its scene, ready-made mouse input, and pixel comparisons. A test sets a
 * parameter through the fixture, hands the control an event, then reads the log's text and
 * counters or compares rendered images. The log stays registered with its parameters for its whole
 * life, so the processor that owns them has to outlive it.
 */
#pragma once

#include "UiTestSupport.h"
#include "plugin/PelimorProcessor.h"
#include "ui/ParameterHelpers.h"
#include "ui/Scene.h"

#include <gtest/gtest.h>

namespace pelimor::test
{
// Records the gesture and value messages of parameters as one log.
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    explicit GestureLog (std::initializer_list<juce::AudioProcessorParameter*> watched) : parameters (watched)
    {
        for (auto* p : parameters)
            p->addListener (this);
    }

    ~GestureLog() override
    {
        for (auto* p : parameters)
            p->removeListener (this);
    }

    void parameterValueChanged (int index, float value) override
    {
        // A NaN or infinity is counted but still logged, so the text keeps the full order of
        // messages.
        if (! std::isfinite (value))
            ++nonFinite;
        events.add (nameOf (index) + "value " + juce::String (value, 3));
    }

    void parameterGestureChanged (int index, bool starting) override
    {
        events.add (nameOf (index) + (starting ? "begin" : "end"));
        (starting ? begins : ends) += 1;
    }

    juce::String nameOf (int index) const
    {
        // With a single watched parameter the prefix is left out, so a drag reads "begin, value
        // 0.500, end". With two or more, each entry starts with the parameter's ID.
        if (parameters.size() < 2)
            return {};
        for (auto* p : parameters)
            if (p->getParameterIndex() == index)
                return dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID() + " ";
        return "? ";
    }

    juce::String text() const { return events.joinIntoString (", "); }
    // Forgets the events and counts but stays registered, so one log can serve several steps of a
    // test.
    void clear() { events.clear(); begins = ends = nonFinite = 0; }

    std::vector<juce::AudioProcessorParameter*> parameters;
    juce::StringArray events;
    int begins = 0, ends = 0, nonFinite = 0;
};

// A processor and a scene for controls tested alone.
struct ControlFixture : ::testing::Test
{
    // Declared before the scene, which is built from it; members are destroyed in reverse order,
    // so the scene goes first.
    PelimorProcessor processor;
    ui::Scene scene { processor, ui::paletteForTone (0.0f) };

    juce::RangedAudioParameter& parameter (const char* id) { return ui::findParameter (scene, id); }

    void setPlain (const char* id, float plain)
    {
        auto& p = parameter (id);
        // The host call takes a normalised value, hence the conversion from plain units. It also
        // notifies listeners, so a log that is already watching records this change.
        p.setValueNotifyingHost (p.convertTo0to1 (plain));
    }

    float plain (const char* id) { return parameter (id).convertFrom0to1 (parameter (id).getValue()); }

    // Undo checkpoints taken so far. The history skips a checkpoint equal to the one before it, so
    // the tests change something between two presses they count.
    int checkpoints() const { return (int) processor.undoStack.size(); }
};

// A sound of one second of a sine.
inline SampleData::Ptr makeRenderedSound()
{
    juce::AudioBuffer<float> buffer (1, 44100);
    // A step of 0.05 radians a sample is 0.05 * 44100 / 2π, or about 351 Hz, at half of full
    // scale.
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, 0.5f * std::sin ((float) i * 0.05f));
    return SampleData::create (std::move (buffer), 44100.0, "Sine");
}

inline juce::ModifierKeys mods (int flags) { return juce::ModifierKeys (flags); }

inline const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };
inline const juce::ModifierKeys shiftLeft { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier };
inline const juce::ModifierKeys altLeft { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier };

inline juce::MouseWheelDetails wheelOf (float deltaY, bool reversed = false)
{
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = deltaY;
    wheel.isReversed = reversed;
    return wheel;
}

// Pixels of the image within `tolerance` of `colour` in every channel and at least `minAlpha` opaque.
inline int pixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance,
                       int minAlpha = 128)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    // Clipping to the image keeps the pixel reads inside the bitmap; an area wholly outside counts
    // 0.
    area = area.getIntersection (image.getBounds());
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = pixels.getPixelColour (x, y);
            if (c.getAlpha() >= minAlpha && std::abs (c.getRed() - colour.getRed()) <= tolerance
                && std::abs (c.getGreen() - colour.getGreen()) <= tolerance
                && std::abs (c.getBlue() - colour.getBlue()) <= tolerance)
                ++count;
        }
    return count;
}

inline bool sameImages (const juce::Image& a, const juce::Image& b)
{
    // Comparing bounds first keeps the loop from reading b beyond its edges.
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace pelimor::test
