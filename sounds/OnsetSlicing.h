#pragma once

#include "sounds/SampleData.h"

namespace pelimor
{
// Fills the 4-, 8- and 16-entry slice-start tables of a sound being built from its onsets;
// where onsets are missing the largest gaps are halved, so every table is full.
void detectHits (SampleData& sound);
} // namespace pelimor
