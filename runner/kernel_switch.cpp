#include "runner/kernel_switch.h"

#include <cstdlib>
#include <cstring>

namespace korvex::runner {
namespace {

// Narrowest first: a set is allowed when it comes no later than the named one.
constexpr const char* kWidths[] = {"scalar", "sse2", "avx2", "avx512"};
constexpr int kUnknown = -1;

int widthOf(const char* name) {
  for (int i = 0; i < static_cast<int>(sizeof kWidths / sizeof kWidths[0]); ++i)
    if (std::strcmp(name, kWidths[i]) == 0) return i;
  return kUnknown;
}

}  // namespace

bool kernelSetAllowed(const char* name) {
  const char* forced = std::getenv("KORVEX_KERNELS");
  if (forced == nullptr) return true;
  const int limit = widthOf(forced);
  const int width = widthOf(name);
  return limit == kUnknown || width == kUnknown || width <= limit;
}

}  // namespace korvex::runner
