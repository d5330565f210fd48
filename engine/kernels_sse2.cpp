#include "engine/kernels_impl.h"
#include "engine/simd_sse2.h"

namespace korvex {

const KernelSet sse2Kernels = kernels::makeKernelSet<simd::Sse2>("sse2");

}  // namespace korvex
