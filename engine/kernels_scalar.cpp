// The plain set: built for every processor, and the one that runs where no
// vector set of ours does.
#include "engine/kernels_impl.h"

namespace korvex {

const KernelSet scalarKernels = kernels::makeKernelSet<simd::Scalar>("scalar");

}  // namespace korvex
