#include "ui/GalaxyLight.h"

#include <cmath>

namespace pelimor::ui
{
LightCell linearColour (juce::Colour colour)
{
    const auto lin = [] (juce::uint8 c) { return std::pow ((float) c / 255.0f, 1.7f); };
    return { lin (colour.getRed()), lin (colour.getGreen()), lin (colour.getBlue()), 0.0f };
}

void addGlow (LightCanvas canvas, float x, float y, float radius, LightCell colour, float amount)
{
    if (! (amount > 0.0f) || ! (radius > 0.0f) || ! std::isfinite (x) || ! std::isfinite (y))
        return;

    constexpr int maxReach = 90;
    const int reach = juce::jmin ((int) std::ceil (2.9f * radius), maxReach);
    const float cxf = std::floor (x + 0.5f), cyf = std::floor (y + 0.5f);
    // Far outside the buffer: nothing of the reach can land inside.
    if (cxf < (float) -maxReach || cyf < (float) -maxReach || cxf > (float) (canvas.width + maxReach)
        || cyf > (float) (canvas.height + maxReach))
        return;

    const int cx = (int) cxf, cy = (int) cyf;
    const int u0 = juce::jmax (cx - reach, 0), u1 = juce::jmin (cx + reach, canvas.width - 1);
    const int v0 = juce::jmax (cy - reach, 0), v1 = juce::jmin (cy + reach, canvas.height - 1);
    if (u0 > u1 || v0 > v1)
        return;

    const float k = -1.0f / (2.0f * radius * radius);
    float columnWeights[2 * maxReach + 1];
    for (int u = u0; u <= u1; ++u)
    {
        const float du = (float) u - x;
        columnWeights[u - u0] = std::exp (du * du * k);
    }

    const int count = u1 - u0 + 1;
    for (int v = v0; v <= v1; ++v)
    {
        const float dv = (float) v - y;
        const float rowWeight = std::exp (dv * dv * k) * amount;
        const float r = colour.r * rowWeight, g = colour.g * rowWeight, b = colour.b * rowWeight;
        LightCell* row = canvas.cells + (size_t) v * (size_t) canvas.width + (size_t) u0;
        for (int i = 0; i < count; ++i)
        {
            const float w = columnWeights[i];
            row[i].r += r * w;
            row[i].g += g * w;
            row[i].b += b * w;
        }
    }
}

void addSpikes (LightCanvas canvas, float x, float y, float size, LightCell colour, float amount)
{
    if (! std::isfinite (x) || ! std::isfinite (y) || ! (size > 0.0f))
        return;
    const float cxf = std::floor (x + 0.5f), cyf = std::floor (y + 0.5f);
    if (std::abs (cxf) > 1.0e6f || std::abs (cyf) > 1.0e6f)
        return;
    const int cx = (int) cxf, cy = (int) cyf;
    const int n = (int) (3.0f * size);
    if (n < 1)
        return;

    const auto add = [&] (int u, int v, float w) {
        if (u < 0 || v < 0 || u >= canvas.width || v >= canvas.height)
            return;
        auto& cell = canvas.cells[(size_t) v * (size_t) canvas.width + (size_t) u];
        cell.r += colour.r * w;
        cell.g += colour.g * w;
        cell.b += colour.b * w;
    };

    for (int k = 1; k <= n; ++k)
    {
        const float w = std::exp (-(float) k / size) * amount;
        add (cx + k, cy, w);
        add (cx - k, cy, w);
        add (cx, cy + k, w);
        add (cx, cy - k, w);
    }
}

void addPoint (LightCanvas canvas, float x, float y, LightCell colour, float amount)
{
    if (! (x >= 0.0f) || ! (y >= 0.0f))
        return;
    const float fx0 = std::floor (x), fy0 = std::floor (y);
    if (fx0 + 1.0f >= (float) canvas.width || fy0 + 1.0f >= (float) canvas.height)
        return;
    const int x0 = (int) fx0, y0 = (int) fy0;
    const float fx = x - fx0, fy = y - fy0;

    LightCell* top = canvas.cells + (size_t) y0 * (size_t) canvas.width + (size_t) x0;
    LightCell* bottom = top + canvas.width;
    const auto add = [&] (LightCell& cell, float w) {
        cell.r += colour.r * w;
        cell.g += colour.g * w;
        cell.b += colour.b * w;
    };
    add (top[0], amount * (1.0f - fx) * (1.0f - fy));
    add (top[1], amount * fx * (1.0f - fy));
    add (bottom[0], amount * (1.0f - fx) * fy);
    add (bottom[1], amount * fx * fy);
}
} // namespace pelimor::ui
