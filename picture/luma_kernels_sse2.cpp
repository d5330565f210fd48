// The vector row loops on SSE2, which every x86 processor we run on has.
#include "engine/simd_sse2.h"
#include "picture/luma_kernels_vector.h"

namespace korvex::picture {
namespace {

void toModuleRows(const LumaRows& rows) { VectorKernels<simd::Sse2>::toModule(rows); }
uint64_t fromModuleRows(const LumaRows& rows) { return VectorKernels<simd::Sse2>::fromModule(rows); }

}  // namespace

const LumaKernels sse2LumaLoops{"sse2", toModuleRows, fromModuleRows};

}  // namespace korvex::picture
