// Compiled with AVX2 enabled; run only where the processor and the operating
// system support it.
#include "engine/kernels_impl.h"
#include "engine/simd_avx2.h"

namespace korvex {

const KernelSet avx2Kernels = kernels::makeKernelSet<simd::Avx2>("avx2");

}  // namespace korvex
