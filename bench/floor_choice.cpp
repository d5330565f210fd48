// Which loops the floors run: chosen as the engine's kernels are, by the
// engine's processor check, and held back by the same switch.
#include "bench/floor_loops.h"
#include "engine/cpu_features.h"
#include "runner/kernel_switch.h"

namespace korvex::bench {

const FloorLoops& chosenFloorLoops() {
  static const FloorLoops* const chosen = [] {
    const FloorLoops* const sets[] = {&sse2FloorLoops, processorSupportsAvx2() ? &avx2FloorLoops : nullptr,
                                      processorSupportsAvx512() ? &avx512FloorLoops : nullptr};
    return runner::widestAllowed(sets, sizeof sets / sizeof sets[0]);
  }();
  return *chosen;
}

}  // namespace korvex::bench
