// Compiled with AVX-512 enabled; run only where the processor and the
// operating system support it.
// GCC 12's AVX-512 intrinsics start from deliberately undefined registers,
// which its own uninitialised-use warning cannot tell apart from a mistake.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#pragma GCC diagnostic ignored "-Wuninitialized"

#include "engine/kernels_impl.h"
#include "engine/simd_avx512.h"

namespace korvex {

const KernelSet avx512Kernels = kernels::makeKernelSet<simd::Avx512>("avx512");

}  // namespace korvex
