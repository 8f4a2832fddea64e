/*
 * Allocates a delay line's storage as a power of two, so that a mask can wrap indices, and
 * silences it.
 */
#include "engine/DelayLine.h"

#include <algorithm>

namespace pelimor
{
void DelayLine::size (int count)
{
    int length = 1;
    while (length < count && length < (1 << 30))
        length <<= 1;

    buffer.assign ((std::size_t) length, 0.0f);
    mask = length - 1;
    writeIndex = 0;
}

void DelayLine::zero() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
}
} // namespace pelimor
