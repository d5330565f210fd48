// Which loops the floors run: the widest the engine's processor check
// finds. A floor is the fastest code that moves its bytes, so KORVEX_KERNELS,
// which holds the engine narrower, leaves it alone.
#include "bench/floor_loops.h"
#include "engine/cpu_features.h"

namespace korvex::bench {

const FloorLoops& chosenFloorLoops() {
  static const FloorLoops* const chosen = [] {
    if (processorSupportsAvx512()) return &avx512FloorLoops;
    if (processorSupportsAvx2()) return &avx2FloorLoops;
    return &sse2FloorLoops;
  }();
  return *chosen;
}

}  // namespace korvex::bench
