#include "engine/cpu_features.h"

#include <cpuid.h>

#include <cstdint>

namespace korvex {
namespace {

constexpr unsigned kOsxsave = 1u << 27;    // leaf 1, ecx
constexpr unsigned kAvx = 1u << 28;        // leaf 1, ecx
constexpr unsigned kAvx2 = 1u << 5;        // leaf 7, ebx
constexpr unsigned kBmi2 = 1u << 8;        // leaf 7, ebx
constexpr unsigned kAvx512f = 1u << 16;    // leaf 7, ebx
constexpr unsigned kAvx512bw = 1u << 30;   // leaf 7, ebx
constexpr unsigned kAvx512vl = 1u << 31;   // leaf 7, ebx
constexpr uint32_t kSseAndAvxState = 0x6;  // XCR0: XMM and YMM registers saved
constexpr uint32_t kAvx512State = 0xE6;    // XCR0: and the mask and all ZMM registers

uint32_t enabledRegisterState() {
  uint32_t low, high;
  // xgetbv with ecx = 0, spelled out so that no compiler option is needed.
  __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(low), "=d"(high) : "c"(0));
  return low;
}

// The leaf 7 feature bits, when the processor saves at least the registers
// of state; zero otherwise.
unsigned extendedFeatures(uint32_t state) {
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return 0;
  if ((ecx & kOsxsave) == 0 || (ecx & kAvx) == 0) return 0;
  if ((enabledRegisterState() & state) != state) return 0;
  if (__get_cpuid_max(0, nullptr) < 7) return 0;
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  return ebx;
}

}  // namespace

bool processorSupportsAvx2() { return (extendedFeatures(kSseAndAvxState) & kAvx2) != 0; }

bool processorSupportsAvx512() {
  const unsigned needed = kAvx2 | kBmi2 | kAvx512f | kAvx512bw | kAvx512vl;
  return (extendedFeatures(kAvx512State) & needed) == needed;
}

}  // namespace korvex
