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

// The smallest alpha in the image, 0..255.
inline int smallestAlpha (const juce::Image& image)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    int smallest = 255;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            smallest = juce::jmin (smallest, (int) pixels.getPixelColour (x, y).getAlpha());
    return smallest;
}

// The ink of an area: the sum of its alpha, counted in fully opaque pixels.
inline double inkOf (const juce::Image& image, juce::Rectangle<int> area)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    area = area.getIntersection (image.getBounds());
    double ink = 0.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ink += pixels.getPixelColour (x, y).getAlpha() / 255.0;
    return ink;
}

// A path placed by a transform, then stroked with a line `lineWidth` wide on the image, opaque
// over transparent: the reference that a painted line's ink is compared with.
inline juce::Image referenceStroke (int width, int height, juce::Path path, const juce::AffineTransform& transform,
                                    float lineWidth, juce::PathStrokeType::JointStyle joints,
                                    juce::PathStrokeType::EndCapStyle ends)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    path.applyTransform (transform);
    g.strokePath (path, juce::PathStrokeType (lineWidth, joints, ends));
    return image;
}
} // namespace pelimor::test
