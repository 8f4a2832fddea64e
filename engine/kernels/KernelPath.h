#pragma once

#include "engine/kernels/Kernels.h"

namespace pelimor::dsp
{
// The instruction sets the kernels are built for, slowest first.
enum class KernelPath
{
    scalar,
    sse2,
    avx2
};

inline constexpr KernelPath kernelPaths[] = { KernelPath::scalar, KernelPath::sse2, KernelPath::avx2 };

// Whether this build has the path and the processor running it can take it.
bool isAvailable (KernelPath path) noexcept;

// The fastest available path, found once from the processor's features.
KernelPath fastestPath() noexcept;

// The kernels of an available path.
const Kernels& kernelsFor (KernelPath path) noexcept;

// The kernels in use: those of the fastest path unless replaced.
const Kernels& activeKernels() noexcept;

// Tests only: makes `kernels` the ones in use until the next call (never while audio runs).
void useKernels (const Kernels& kernels) noexcept;
} // namespace pelimor::dsp
