#include "runner/kernel_switch.h"

#include <cstdlib>
#include <cstring>

namespace korvex::runner {
namespace {

// A set is allowed when it is no wider than the named one. NEON and SSE2
// are both 128 bits wide, and no processor has both.
struct Width {
  const char* name;
  int bits;
};
constexpr Width kWidths[] = {{"scalar", 32}, {"sse2", 128}, {"neon", 128}, {"avx2", 256}, {"avx512", 512}};
constexpr int kUnknown = -1;

int widthOf(const char* name) {
  for (const Width& width : kWidths)
    if (std::strcmp(name, width.name) == 0) return width.bits;
  return kUnknown;
}

}  // namespace

std::string kernelSwitchProblem(const char* const* names, int count) {
  const char* forced = std::getenv("KORVEX_KERNELS");
  if (forced == nullptr) return {};
  std::string runs;
  for (int i = 0; i < count; ++i) {
    if (std::strcmp(forced, names[i]) == 0) return {};
    runs += (i == 0 ? "" : ", ") + std::string(names[i]);
  }
  return std::string("KORVEX_KERNELS=") + forced + ": not a kernel set of this processor, which runs " +
         runs + " (without the variable, the widest)";
}

bool kernelSetAllowed(const char* name) {
  const char* forced = std::getenv("KORVEX_KERNELS");
  if (forced == nullptr) return true;
  const int limit = widthOf(forced);
  const int width = widthOf(name);
  return limit == kUnknown || width == kUnknown || width <= limit;
}

}  // namespace korvex::runner
