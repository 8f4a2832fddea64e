#pragma once

#include <cmath>

namespace pelimor::ui
{
// Animation time of a view that may stay open for days. Seconds are summed in double and every
// wave is reduced modulo its period before it turns into a float, so phases keep their precision.
class GalaxyClock
{
public:
    void advance (double dt) noexcept { seconds += dt; }
    double elapsed() const noexcept { return seconds; }
    void setElapsed (double s) noexcept { seconds = s; }

    // sin (rate * elapsed + offset), rate in radians per second.
    float wave (double rate, double offset) const noexcept
    {
        constexpr double twoPi = 6.283185307179586476925286766559;
        return (float) std::sin (std::fmod (rate * seconds, twoPi) + offset);
    }

private:
    double seconds = 0.0;
};
} // namespace pelimor::ui
