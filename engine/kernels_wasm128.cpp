#include "engine/kernels_impl.h"
#include "engine/simd_wasm128.h"

namespace korvex {

const KernelSet wasm128Kernels = kernels::makeKernelSet<simd::Wasm128>("wasm128");

}  // namespace korvex
