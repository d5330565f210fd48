#include "engine/cpu_features.h"
#include "engine/kernels.h"

namespace korvex {
namespace {

const KernelSet* widest;  // found on the first frame
bool holdToSse2;

}  // namespace

const KernelSet* activeKernels;

const KernelSet& widestSupportedKernels() {
  if (widest == nullptr) {
#if KORVEX_WITH_AVX2
    widest = processorSupportsAvx2() ? &avx2Kernels : &sse2Kernels;
#else
    widest = &sse2Kernels;
#endif
  }
  return *widest;
}

void chooseKernels(KernelChoice choice) { holdToSse2 = choice == KernelChoice::kSse2; }

void selectKernelsForFrame() { activeKernels = holdToSse2 ? &sse2Kernels : &widestSupportedKernels(); }

}  // namespace korvex
