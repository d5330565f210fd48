/*
 * Counts the CPUs in this process's affinity set, or returns 0 when sched_getaffinity fails.
 */
#include <sched.h>

#include "runner/usable_cores.h"

namespace korvex::runner {

int coresOfThisProcess() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  return sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 0;
}

}  // namespace korvex::runner
