// The kernels for processors with AVX2 and FMA. Only the code inside the target region below is
// compiled for them; the program chooses these kernels at run time when the processor has both.

// Every header of the program comes before the target region, so that no inline function of
// theirs is compiled for another instruction set.
#include "engine/GrainEngineMath.h"
#include "engine/kernels/Kernels.h"

#if defined(__x86_64__) || defined(_M_X64)

    #include <algorithm>
    #include <cmath>
    #include <cstdint>
    #include <cstring>
    #include <immintrin.h>
    #include <limits>
#include <type_traits>

    #if defined(__clang__)
        #pragma clang attribute push (__attribute__ ((target ("avx2,fma"))), apply_to = function)
    #else
        #pragma GCC push_options
        #pragma GCC target("avx2,fma")
    #endif

    #include "engine/kernels/SimdAvx2.h"

    #include "engine/kernels/AirKernel.h"
    #include "engine/kernels/EchoKernel.h"
    #include "engine/kernels/GrainKernel.h"
    #include "engine/kernels/ToneKernel.h"
    #include "engine/kernels/WarmthKernel.h"

    #if defined(__clang__)
        #pragma clang attribute pop
    #else
        #pragma GCC pop_options
    #endif

namespace pelimor::dsp
{
const Kernels& avx2Kernels() noexcept
{
    static constexpr Kernels kernels { "avx2", &toneKernel<avx2::Isa>, &warmthKernel<avx2::Isa>, &echoKernel<avx2::Isa>,
                                       &airKernel<avx2::Isa>, &grainKernel<avx2::Isa> };
    return kernels;
}
} // namespace pelimor::dsp

#endif
