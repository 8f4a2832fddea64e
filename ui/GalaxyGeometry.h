#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace pelimor::ui
{
// The spiral galaxy's geometry in view units. The disk lies at a slant: its points (x, y) with
// radius up to about 1.13 are drawn by a perspective projection about the fixed centre x 590.
namespace galaxy
{
inline constexpr float centreX = 590.0f;
inline constexpr float scale = 535.0f;       // view units per disk unit
inline constexpr float rotation = -0.14f;    // radian
inline constexpr float perspective = 0.12f;
inline constexpr float columns = 320.0f;     // envelope columns along the sound

// cos and sin of the rotation.
extern const float rotationCos, rotationSin;
} // namespace galaxy

// The angle of arm A at disk radius r >= 0: 0 at the tip (r = 1), about -6.83 at the core.
float armAngle (float r);

struct ArmCoordinates
{
    float distance = 0.0f; // signed, from the nearest arm's centre line, disk units
    float t = 0.0f;        // sound position 0..1 of that line at this radius
};

// For a disk point at radius r whose angle exceeds armAngle (r) by dTheta.
inline ArmCoordinates armCoordinates (float r, float dTheta)
{
    const float pi = juce::MathConstants<float>::pi;
    const float w = dTheta / pi;
    const float c = std::floor (w + 0.5f);
    const bool armB = ((long long) c & 1) != 0;
    ArmCoordinates result;
    result.distance = (w - c) * pi * r * 0.287f;
    result.t = juce::jlimit (0.0f, 1.0f, armB ? 0.5f - 0.5f * r : 0.5f + 0.5f * r);
    return result;
}

// View point of the disk point (x, y) at height z above the disk.
inline juce::Point<float> projectDisk (float x, float y, float z, float tilt, float centreY)
{
    const float m = 1.0f / (1.0f - galaxy::perspective * y);
    const float f = (y * tilt - z) * m;
    return { (m * x * galaxy::rotationCos - f * galaxy::rotationSin) * galaxy::scale + galaxy::centreX,
             (f * galaxy::rotationCos + m * x * galaxy::rotationSin) * galaxy::scale + centreY };
}

// View point of sound position t: 0 is the tip of arm B, 0.5 the core, 1 the tip of arm A.
juce::Point<float> armPointAt (float t, float tilt, float centreY);

// A view point taken back onto the disk (z = 0).
struct DiskPoint
{
    float x = 0.0f, y = 0.0f;
    float across = 0.0f;   // rotated, not depth-corrected coordinates
    float up = 0.0f;
    float radius = 0.0f;
    float angle = 0.0f;
    bool onDisk = false;   // false beyond the disk's horizon, where the projection has no inverse
};

DiskPoint unprojectView (float px, float py, float tilt, float centreY);

// The disk's slant for a view height: 0.3 at 372 units, steeper when taller.
float tiltForHeight (float height);

// The render scale for an approximate pixels-per-unit factor: quarter steps within 1..1.5.
float renderScaleFor (float factor);
} // namespace pelimor::ui
