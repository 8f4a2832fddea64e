#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace pelimor::test
{
// Counts a component's repaint requests; the component owns it once installed.
class RepaintCounter : public juce::CachedComponentImage
{
public:
    static RepaintCounter& installOn (juce::Component& component)
    {
        auto* counter = new RepaintCounter (component);
        component.setCachedComponentImage (counter);
        counter->reset(); // installing repaints once
        return *counter;
    }

    void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, true); }
    bool invalidateAll() override { areas.push_back (owner.getLocalBounds()); return true; }
    bool invalidate (const juce::Rectangle<int>& area) override { areas.push_back (area); return true; }
    void releaseResources() override {}

    int count() const { return (int) areas.size(); }
    void reset() { areas.clear(); }

    std::vector<juce::Rectangle<int>> areas;

private:
    explicit RepaintCounter (juce::Component& c) : owner (c) {}
    juce::Component& owner;
};

// A plain left-button event at `position` in the component's own coordinates.
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position,
                                 juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                             &component, now, position, now, 1, false);
}

// The component painted alone, at scale 1, over a transparent background.
inline juce::Image paintAlone (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), false, 1.0f);
}

// The largest alpha in the image, 0..255.
inline int largestAlpha (const juce::Image& image)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    int largest = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            largest = juce::jmax (largest, (int) pixels.getPixelColour (x, y).getAlpha());
    return largest;
}
} // namespace pelimor::test
