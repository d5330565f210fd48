// The vector row loops on AVX2: two groups of four pixels per register.
// This file alone is compiled for AVX2; it runs only where the processor
// says it has it.
#include "engine/simd_avx2.h"
#include "picture/luma_kernels_vector.h"

namespace korvex::picture {
namespace {

void toModuleRows(const LumaRows& rows) { VectorKernels<simd::Avx2>::toModule(rows); }
uint64_t fromModuleRows(const LumaRows& rows) { return VectorKernels<simd::Avx2>::fromModule(rows); }

}  // namespace

// Constant data: nothing of this file runs before the processor is asked.
const LumaKernels avx2LumaLoops{"avx2", toModuleRows, fromModuleRows};

}  // namespace korvex::picture
