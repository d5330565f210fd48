// GCC 12's AVX-512 intrinsics start from deliberately undefined registers,
// which its own uninitialised-use warning cannot tell apart from a mistake.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#pragma GCC diagnostic ignored "-Wuninitialized"

#include "bench/floor_loops_impl.h"
#include "engine/simd_avx512.h"

namespace korvex::bench {

const FloorLoops avx512FloorLoops = makeFloorLoops<simd::Avx512>("avx512");

}  // namespace korvex::bench
