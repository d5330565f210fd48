/*
 * The floors' loops compiled for SSE2, the narrowest set offered.
 */
#include "bench/floor_loops_impl.h"
#include "engine/simd_sse2.h"

namespace korvex::bench {

const FloorLoops sse2FloorLoops = makeFloorLoops<simd::Sse2>("sse2");

}  // namespace korvex::bench
