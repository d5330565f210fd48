#include "runner/usable_cores.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace korvex::runner {

int usableCores(int maximum) {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  int count = sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 0;
  if (count <= 0) count = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(count, 1, maximum);
}

}  // namespace korvex::runner
