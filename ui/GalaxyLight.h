#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdint>
#include <limits>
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
inline void addPoint (LightCanvas canvas, float x, float y, LightCell colour, float amount)
{
    if (! (x >= 0.0f) || ! (y >= 0.0f))
        return;
    const float fx0 = std::floor (x), fy0 = std::floor (y);
    if (fx0 + 1.0f >= (float) canvas.width || fy0 + 1.0f >= (float) canvas.height)
        return;
    const int x0 = (int) fx0, y0 = (int) fy0;
    const float fx = x - fx0, fy = y - fy0;

    const auto add = [&] (LightCell& cell, float w) {
        cell.r += colour.r * w;
        cell.g += colour.g * w;
        cell.b += colour.b * w;
    };
    if (y0 >= canvas.clipTop && y0 < canvas.clipBottom)
    {
        LightCell* top = canvas.row (y0) + x0;
        add (top[0], amount * (1.0f - fx) * (1.0f - fy));
        add (top[1], amount * fx * (1.0f - fy));
    }
    if (y0 + 1 >= canvas.clipTop && y0 + 1 < canvas.clipBottom)
    {
        LightCell* bottom = canvas.row (y0 + 1) + x0;
        add (bottom[0], amount * (1.0f - fx) * fy);
        add (bottom[1], amount * fx * fy);
    }
}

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
inline bool makeSplat (Splat& splat, Splat::Kind kind, float x, float y, float size, LightCell colour, float amount,
                       int width, int height)
{
    if (! std::isfinite (x) || ! std::isfinite (y) || std::abs (x) > 1.0e6f || std::abs (y) > 1.0e6f)
        return false;

    int top = 0, bottom = -1;
    if (kind == Splat::glow)
    {
        if (! (amount > 0.0f) || ! (size > 0.0f))
            return false;
        const int reach = juce::jmin ((int) std::ceil (2.9f * size), 90);
        const int cy = (int) std::floor (y + 0.5f);
        top = cy - reach;
        bottom = cy + reach;
    }
    else if (kind == Splat::spikes)
    {
        if (! (size > 0.0f))
            return false;
        const int n = (int) (3.0f * size);
        const int cy = (int) std::floor (y + 0.5f);
        top = cy - n;
        bottom = cy + n;
    }
    else
    {
        top = (int) std::floor (y);
        bottom = top + 1;
    }

    top = juce::jmax (top, 0);
    bottom = juce::jmin (bottom, height - 1, (int) std::numeric_limits<int16_t>::max());
    if (top > bottom || width <= 0)
        return false;

    splat = { x, y, size, amount, colour.r, colour.g, colour.b, (int16_t) top, (int16_t) bottom, kind };
    return true;
}

inline void drawSplat (LightCanvas canvas, const Splat& splat)
{
    const LightCell colour { splat.r, splat.g, splat.b, 0.0f };
    switch (splat.kind)
    {
        case Splat::glow: addGlow (canvas, splat.x, splat.y, splat.size, colour, splat.amount); break;
        case Splat::spikes: addSpikes (canvas, splat.x, splat.y, splat.size, colour, splat.amount); break;
        case Splat::point: addPoint (canvas, splat.x, splat.y, colour, splat.amount); break;
    }
}

// One row of light into the framework's RGB pixels (blue, green and red bytes): each channel c
// becomes m / (1 + m) of the scale over the floor, m = c + c^2 / 2, plus the pixel's dither (the
// entry of its column modulo 256), truncated and held to 0..255.
void toneMapRow (const LightCell* light, const float* dither, juce::uint8* out, int width, float scale, LightCell floor);

// The widest vectors, in bits (128, 256 or 512), that the light and tone-mapping loops use: the
// processor's widest, unless held lower. Every width gives the same light and the same pixels.
int vectorBits() noexcept;
void limitVectorBits (int bits) noexcept;
} // namespace pelimor::ui
