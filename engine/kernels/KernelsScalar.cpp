// The portable kernels, one sample at a time: the path of processors without x86-64's vectors.

#include "engine/GrainEngineMath.h"
#include "engine/kernels/Kernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "engine/kernels/SimdScalar.h"

#include "engine/kernels/AirKernel.h"
#include "engine/kernels/EchoKernel.h"
#include "engine/kernels/GrainKernel.h"
#include "engine/kernels/ToneKernel.h"
#include "engine/kernels/WarmthKernel.h"

namespace pelimor::dsp
{
const Kernels& scalarKernels() noexcept
{
    static constexpr Kernels kernels { "scalar", &toneKernel<scalar::Isa>, &warmthKernel<scalar::Isa>,
                                       &echoKernel<scalar::Isa>, &airKernel<scalar::Isa>, &grainKernel<scalar::Isa> };
    return kernels;
}
} // namespace pelimor::dsp
