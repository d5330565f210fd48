// Which row loops the conversions run: the widest set the build has and the
// processor runs, asked of the engine's processor check.
#include "engine/cpu_features.h"
#include "picture/luma_kernels.h"
#include "runner/kernel_switch.h"

namespace korvex::picture {

const LumaKernels* sse2LumaKernels() {
#if KORVEX_WITH_SSE2
  return &sse2LumaLoops;
#else
  return nullptr;
#endif
}

const LumaKernels* avx2LumaKernels() {
#if KORVEX_WITH_AVX2
  if (processorSupportsAvx2()) return &avx2LumaLoops;
#endif
  return nullptr;
}

const LumaKernels* neonLumaKernels() {
#if KORVEX_WITH_NEON
  return &neonLumaLoops;
#else
  return nullptr;
#endif
}

const LumaKernels* wasm128LumaKernels() {
#if KORVEX_WITH_WASM128
  return &wasm128LumaLoops;
#else
  return nullptr;
#endif
}

int processorKernelSets(const char* (&names)[kMaxProcessorKernelSets]) {
  int count = 0;
  names[count++] = plainLumaKernels().name;
#if KORVEX_WITH_SSE2
  names[count++] = "sse2";
#endif
#if KORVEX_WITH_AVX2
  if (processorSupportsAvx2()) names[count++] = "avx2";
#endif
#if KORVEX_WITH_AVX512
  if (processorSupportsAvx512()) names[count++] = "avx512";
#endif
#if KORVEX_WITH_NEON
  names[count++] = "neon";
#endif
  return count;
}

const LumaKernels& chosenLumaKernels() {
  static const LumaKernels* const chosen = [] {
    const LumaKernels* const sets[] = {&plainLumaKernels(), sse2LumaKernels(), neonLumaKernels(),
                                       wasm128LumaKernels(), avx2LumaKernels()};
    return runner::widestAllowed(sets, sizeof sets / sizeof sets[0]);
  }();
  return *chosen;
}

}  // namespace korvex::picture
