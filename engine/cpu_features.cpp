#include "engine/cpu_features.h"

#include <cpuid.h>

#include <cstdint>

namespace korvex {
namespace {

constexpr unsigned kOsxsave = 1u << 27;    // leaf 1, ecx
constexpr unsigned kAvx = 1u << 28;        // leaf 1, ecx
constexpr unsigned kAvx2 = 1u << 5;        // leaf 7, ebx
constexpr uint32_t kSseAndAvxState = 0x6;  // XCR0: XMM and YMM registers saved

uint32_t enabledRegisterState() {
  uint32_t low, high;
  // xgetbv with ecx = 0, spelled out so that no compiler option is needed.
  __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(low), "=d"(high) : "c"(0));
  return low;
}

}  // namespace

bool processorSupportsAvx2() {
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  if ((ecx & kOsxsave) == 0 || (ecx & kAvx) == 0) return false;
  if ((enabledRegisterState() & kSseAndAvxState) != kSseAndAvxState) return false;
  if (__get_cpuid_max(0, nullptr) < 7) return false;
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  return (ebx & kAvx2) != 0;
}

}  // namespace korvex
