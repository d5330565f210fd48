/*
 * Uses this process's affinity count, or the hardware thread count when that is 0, clamped into
 * 1..maximum.
 */
#include "runner/usable_cores.h"

#include <algorithm>
#include <thread>

namespace korvex::runner {

int usableCores(int maximum) {
  int count = coresOfThisProcess();
  if (count <= 0) count = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(count, 1, maximum);
}

}  // namespace korvex::runner
