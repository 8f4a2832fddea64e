#pragma once

#include "ui/Palette.h"

namespace pelimor
{
class PelimorProcessor;
}

namespace pelimor::ui
{
// What every component of the editor shares: the processor and the current colours.
struct Scene
{
    PelimorProcessor& processor;
    Palette palette;
};
} // namespace pelimor::ui
