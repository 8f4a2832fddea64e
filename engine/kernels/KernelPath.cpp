/*
 * Chooses one set of kernels for the processor during static initialisation and publishes it
 * through an atomic pointer. Callers read that pointer through activeKernels and can replace it
 * through useKernels; detection itself is not repeated.
 */
#include "engine/kernels/KernelPath.h"

#include <atomic>

#if defined(__x86_64__) || defined(_M_X64)
    #define PELIMOR_X86_64 1
#else
    #define PELIMOR_X86_64 0
#endif

namespace pelimor::dsp
{
namespace
{
bool processorHasAvx2() noexcept
{
#if PELIMOR_X86_64 && (defined(__GNUC__) || defined(__clang__))
    // The features are read once; the check may run before other static constructors.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
    // An x86-64 build by another compiler also lands here and so runs the sse2 path.
    return false;
#endif
}

KernelPath findFastestPath() noexcept
{
    if (processorHasAvx2())
        return KernelPath::avx2;
    return PELIMOR_X86_64 ? KernelPath::sse2 : KernelPath::scalar;
}

// Both set during static initialisation, so the audio thread only ever loads them.
static_assert (std::atomic<const Kernels*>::is_always_lock_free);
const KernelPath detectedPath = findFastestPath();
// Must stay below detectedPath: for avx2 this initialiser reads it back through kernelsFor,
// isAvailable and fastestPath.
std::atomic<const Kernels*> currentKernels { &kernelsFor (detectedPath) };
} // namespace

bool isAvailable (KernelPath path) noexcept
{
    switch (path)
    {
        case KernelPath::scalar: return true;
        // SSE2 is part of baseline x86-64, so no run-time check is needed.
        case KernelPath::sse2: return PELIMOR_X86_64 != 0;
        case KernelPath::avx2: return fastestPath() == KernelPath::avx2;
    }
    return false;
}

KernelPath fastestPath() noexcept
{
    return detectedPath;
}

const Kernels& kernelsFor (KernelPath path) noexcept
{
#if PELIMOR_X86_64
    if (path == KernelPath::avx2 && isAvailable (path))
        return avx2Kernels();
    // An avx2 request the processor cannot meet drops to sse2 here.
    if (path == KernelPath::sse2 || path == KernelPath::avx2)
        return sse2Kernels();
#endif
    return scalarKernels();
}

const Kernels& activeKernels() noexcept
{
    return *currentKernels.load (std::memory_order_relaxed);
}

void useKernels (const Kernels& kernels) noexcept
{
    // Only the address is kept, so the set must outlive its use; relaxed order publishes no other
    // writes.
    currentKernels.store (&kernels, std::memory_order_relaxed);
}
} // namespace pelimor::dsp
