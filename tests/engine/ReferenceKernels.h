#pragma once

#include "engine/kernels/Kernels.h"

namespace pelimor::test
{
// The per-sample formulas of the tone filter, the warmth, the echo, the haze and the grain
// rendering written out literally, one sample and one operation after another in single or
// double precision as the effects and the engine define them: the reference that the kernels of
// every instruction set are measured against.
const dsp::Kernels& referenceKernels() noexcept;

// Makes the reference kernels the ones in use while it lives, then restores the previous ones.
class ScopedKernels
{
public:
    explicit ScopedKernels (const dsp::Kernels& kernels) noexcept;
    ~ScopedKernels();

    ScopedKernels (const ScopedKernels&) = delete;
    ScopedKernels& operator= (const ScopedKernels&) = delete;

private:
    const dsp::Kernels& previous;
};
} // namespace pelimor::test
