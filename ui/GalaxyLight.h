#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace pelimor::ui
{
// Linear light of one pixel; the fourth lane is always 0 (it keeps cells 16 bytes apart).
struct LightCell
{
    float r = 0.0f, g = 0.0f, b = 0.0f, unused = 0.0f;

    LightCell operator* (float k) const noexcept { return { r * k, g * k, b * k, 0.0f }; }
    LightCell operator+ (const LightCell& o) const noexcept { return { r + o.r, g + o.g, b + o.b, 0.0f }; }
    LightCell& operator+= (const LightCell& o) noexcept { r += o.r; g += o.g; b += o.b; return *this; }
};

// A colour's red, green and blue as linear light: (c / 255) ^ 1.7; alpha is dropped.
LightCell linearColour (juce::Colour colour);

// A buffer of light, row after row, that the splats draw into. Positions are in pixels of the
// whole picture (width x height); the buffer holds only the rows from clipTop up to, not
// including, clipBottom, starting at `cells`, and splats change only those rows.
struct LightCanvas
{
    LightCell* cells = nullptr;
    int width = 0;
    int height = 0;
    int clipTop = 0;
    int clipBottom = 0;

    static LightCanvas of (std::vector<LightCell>& buffer, int width, int height)
    {
        return { buffer.data(), width, height, 0, height };
    }

    LightCell* row (int v) const { return cells + (size_t) (v - clipTop) * (size_t) width; }
};

// A round gaussian splat of standard deviation `radius`, cut at 2.9 radii and 90 cells.
void addGlow (LightCanvas canvas, float x, float y, float radius, LightCell colour, float amount);

// A cross of light fading over size L from the centre, which it leaves alone.
void addSpikes (LightCanvas canvas, float x, float y, float size, LightCell colour, float amount);

// A point spread bilinearly over the four cells around it.
void addPoint (LightCanvas canvas, float x, float y, LightCell colour, float amount);

// One splat kept for later, so that a frame can be drawn band by band while each band of the
// buffer stays in the cache. Every cell still receives its splats in the order they were made.
struct Splat
{
    enum Kind : int32_t { glow, spikes, point };

    float x = 0.0f, y = 0.0f, size = 0.0f, amount = 0.0f;
    float r = 0.0f, g = 0.0f, b = 0.0f;
    int16_t top = 0, bottom = -1; // rows it can touch, inclusive, within the buffer
    Kind kind = point;
};

// The splat with its reach; false when it cannot touch a cell of a buffer of that size.
bool makeSplat (Splat& splat, Splat::Kind kind, float x, float y, float size, LightCell colour, float amount,
                int width, int height);

void drawSplat (LightCanvas canvas, const Splat& splat);

// Whether the light and tone-mapping loops run eight floats at a time: where the processor has
// 256-bit vectors, unless turned off. Both widths give the same light and the same pixels.
bool useWideVectors() noexcept;
void allowWideVectors (bool allowed) noexcept;
} // namespace pelimor::ui
