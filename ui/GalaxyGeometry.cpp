/*
 * Turns sound positions into view points along the spiral arms, and view points back into disk
 * points. armPointAt winds a position round the disk and projects it, while unprojectView undoes
 * that projection for height 0. The two agree only when given the same tilt and centreY.
 */
#include "ui/GalaxyGeometry.h"

#include <cmath>

namespace pelimor::ui
{
namespace
{
float spiralLaw (float r)
{
    // 0.0169 is 0.13 squared, so the law gives 0 at r = 0, where a plain logarithm would run to
    // minus infinity.
    return std::log (std::sqrt (r * r + 0.0169f) / 0.13f) / 0.3f;
}

const float tipLaw = spiralLaw (1.0f);
} // namespace

const float galaxy::rotationCos = std::cos (galaxy::rotation);
const float galaxy::rotationSin = std::sin (galaxy::rotation);

float armAngle (float r)
{
    return spiralLaw (r) - tipLaw;
}

juce::Point<float> armPointAt (float t, float tilt, float centreY)
{
    // t = 0.25 gives u = -0.5: radius 0.5 on the arm that is turned by pi.
    const float u = 2.0f * t - 1.0f;
    const float r = std::abs (u);
    const float theta = armAngle (r) + (u < 0.0f ? juce::MathConstants<float>::pi : 0.0f);
    return projectDisk (r * std::cos (theta), r * std::sin (theta), 0.0f, tilt, centreY);
}

DiskPoint unprojectView (float px, float py, float tilt, float centreY)
{
    DiskPoint p;
    const float X = (px - galaxy::centreX) / galaxy::scale;
    const float Y = (py - centreY) / galaxy::scale;
    p.up = Y * galaxy::rotationCos - X * galaxy::rotationSin;
    p.across = Y * galaxy::rotationSin + X * galaxy::rotationCos;

    // Above the horizon of a flat disk the denominator reaches 0; such points see no disk.
    const float denominator = galaxy::perspective * p.up + tilt;
    if (! (denominator > 1.0e-6f))
        return p;

    // Solves up = y * tilt / (1 - perspective * y) for y.
    p.y = p.up / denominator;
    p.x = (1.0f - galaxy::perspective * p.y) * p.across;
    p.radius = std::sqrt (p.x * p.x + p.y * p.y);
    p.angle = std::atan2 (p.y, p.x);
    p.onDisk = std::isfinite (p.radius);
    return p;
}

float tiltForHeight (float height)
{
    return std::pow (juce::jmax (0.0f, height) / 372.0f, 1.3f) * 0.3f;
}

float renderScaleFor (float factor)
{
    // 1.3 becomes 5.2, rounds to 5 and gives 1.25.
    const float s = std::round (4.0f * factor) / 4.0f;
    return s < 1.0f || ! std::isfinite (s) ? 1.0f : juce::jmin (s, 1.5f);
}
} // namespace pelimor::ui
