#include "engine/cpu_features.h"
#include "engine/kernels.h"

namespace korvex {
namespace {

const KernelSet* widest;  // found on the first frame
const KernelSet* chosen;

}  // namespace

const KernelSet* activeKernels;

int supportedKernelSets(const KernelSet* (&sets)[kMaxKernelSets]) {
  int count = 0;
  sets[count++] = &scalarKernels;
#if KORVEX_WITH_SSE2
  sets[count++] = &sse2Kernels;  // every processor the module runs on has it
#endif
#if KORVEX_WITH_AVX2
  if (processorSupportsAvx2()) sets[count++] = &avx2Kernels;
#endif
#if KORVEX_WITH_AVX512
  if (processorSupportsAvx512()) sets[count++] = &avx512Kernels;
#endif
#if KORVEX_WITH_NEON
  sets[count++] = &neonKernels;  // every aarch64 processor has it
#endif
#if KORVEX_WITH_WASM128
  sets[count++] = &wasm128Kernels;  // chosen at build time: no processor to ask
#endif
  return count;
}

const KernelSet& widestSupportedKernels() {
  if (widest == nullptr) {
    const KernelSet* sets[kMaxKernelSets];
    widest = sets[supportedKernelSets(sets) - 1];
  }
  return *widest;
}

void chooseKernels(const KernelSet* set) { chosen = set; }

void selectKernelsForFrame() { activeKernels = chosen != nullptr ? chosen : &widestSupportedKernels(); }

}  // namespace korvex
