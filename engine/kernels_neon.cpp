// The NEON set: every aarch64 processor runs it.
#include "engine/kernels_impl.h"
#include "engine/simd_neon.h"

namespace korvex {

const KernelSet neonKernels = kernels::makeKernelSet<simd::Neon>("neon");

}  // namespace korvex
