#pragma once

#include <cstddef>
#include <vector>

namespace pelimor
{
// A circular buffer of floats whose size is a power of two, read back with linear interpolation.
class DelayLine
{
public:
    // Resizes to the smallest power of two not below count and zeroes it; never on the audio thread.
    void size (int count);

    // d samples back from the slot written last (d >= 0).
    float read (float d) const noexcept
    {
        const int n = (int) d;
        const float f = d - (float) n;
        const float a = buffer[(std::size_t) ((writeIndex - n) & mask)];
        const float b = buffer[(std::size_t) ((writeIndex - n - 1) & mask)];
        return a + (b - a) * f;
    }

    // n whole samples back from the slot written last; the same as read ((float) n).
    float read (int n) const noexcept { return buffer[(std::size_t) ((writeIndex - n) & mask)]; }

    void write (float x) noexcept
    {
        writeIndex = (writeIndex + 1) & mask;
        buffer[(std::size_t) writeIndex] = x;
    }

    // Zeroes every sample; the size and the write position stay.
    void zero() noexcept;

    int capacity() const noexcept { return mask + 1; }

    // For block processing: the samples, the mask that wraps an index, the slot written last.
    float* samples() noexcept { return buffer.data(); }
    const float* samples() const noexcept { return buffer.data(); }
    int indexMask() const noexcept { return mask; }
    int lastWritten() const noexcept { return writeIndex; }
    void setLastWritten (int index) noexcept { writeIndex = index & mask; }

private:
    std::vector<float> buffer = std::vector<float> (1, 0.0f);
    int mask = 0;
    int writeIndex = 0;
};
} // namespace pelimor
