// The kernels for x86-64 processors without AVX2: SSE2 is part of the architecture.

// Every header of the program comes before the target region, so that no inline function of
// theirs is compiled for another instruction set.
#include "engine/GrainEngineMath.h"
#include "engine/kernels/Kernels.h"

#if defined(__x86_64__) || defined(_M_X64)

    #include <algorithm>
    #include <cmath>
    #include <cstdint>
    #include <cstring>
    #include <emmintrin.h>
    #include <limits>
#include <type_traits>

    #include "engine/kernels/SimdSse2.h"

    #include "engine/kernels/AirKernel.h"
    #include "engine/kernels/EchoKernel.h"
    #include "engine/kernels/GrainKernel.h"
    #include "engine/kernels/ToneKernel.h"
    #include "engine/kernels/WarmthKernel.h"

namespace pelimor::dsp
{
const Kernels& sse2Kernels() noexcept
{
    static constexpr Kernels kernels { "sse2", &toneKernel<sse2::Isa>, &warmthKernel<sse2::Isa>, &echoKernel<sse2::Isa>,
                                       &airKernel<sse2::Isa>, &grainKernel<sse2::Isa> };
    return kernels;
}
} // namespace pelimor::dsp

#endif
