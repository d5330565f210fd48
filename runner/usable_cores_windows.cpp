#include <windows.h>

#include <bitset>
#include <vector>

#include "runner/usable_cores.h"

namespace korvex::runner {
namespace {

int bitsSet(DWORD_PTR mask) { return static_cast<int>(std::bitset<sizeof(DWORD_PTR) * 8>(mask).count()); }

}  // namespace

// One processor group holds at most 64 logical processors. A process in one
// group has its affinity mask there; one that spans several (Windows 11 and
// Server 2022 spread processes over all groups) may run on every processor
// of each of them.
int coresOfThisProcess() {
  USHORT groupCount = 0;
  GetProcessGroupAffinity(GetCurrentProcess(), &groupCount, nullptr);
  std::vector<USHORT> groups(groupCount > 0 ? groupCount : 1);
  groupCount = static_cast<USHORT>(groups.size());
  if (GetProcessGroupAffinity(GetCurrentProcess(), &groupCount, groups.data()) && groupCount > 1) {
    int count = 0;
    for (USHORT i = 0; i < groupCount; ++i) count += static_cast<int>(GetActiveProcessorCount(groups[i]));
    return count;
  }
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  return GetProcessAffinityMask(GetCurrentProcess(), &process, &system) ? bitsSet(process) : 0;
}

}  // namespace korvex::runner
