/*
 * The floors' loops compiled for AVX2, with its vector width.
 */
#include "bench/floor_loops_impl.h"
#include "engine/simd_avx2.h"

namespace korvex::bench {

const FloorLoops avx2FloorLoops = makeFloorLoops<simd::Avx2>("avx2");

}  // namespace korvex::bench
