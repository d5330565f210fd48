// The vector row loops on WebAssembly's 128-bit SIMD, for the tuning page.
#include "engine/simd_wasm128.h"
#include "picture/luma_kernels_vector.h"

namespace korvex::picture {
namespace {

void toModuleRows(const LumaRows& rows) { VectorKernels<simd::Wasm128>::toModule(rows); }
uint64_t fromModuleRows(const LumaRows& rows) { return VectorKernels<simd::Wasm128>::fromModule(rows); }

}  // namespace

const LumaKernels wasm128LumaLoops{"wasm128", toModuleRows, fromModuleRows};

}  // namespace korvex::picture
