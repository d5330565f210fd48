// The vector row loops on NEON, which every aarch64 processor has.
#include "engine/simd_neon.h"
#include "picture/luma_kernels_vector.h"

namespace korvex::picture {
namespace {

void toModuleRows(const LumaRows& rows) { VectorKernels<simd::Neon>::toModule(rows); }
uint64_t fromModuleRows(const LumaRows& rows) { return VectorKernels<simd::Neon>::fromModule(rows); }

}  // namespace

const LumaKernels neonLumaLoops{"neon", toModuleRows, fromModuleRows};

}  // namespace korvex::picture
