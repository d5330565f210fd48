// The module's first pass: each call takes a band of rows of the host's
// frame and fills both planes there.
#include "engine/horizontal_pass.h"

namespace korvex {
namespace {

// The luma words of the host's records.
struct RecordSource {
  const FrameRecord& frame;
  const KernelSet& kernels;

  void gather(int32_t y, int32_t first, int32_t count, int16_t* luma) const {
    kernels.gatherLuma(pixelRow(frame, y) + first, luma, count);
  }
  int16_t at(int32_t y, int32_t x) const { return pixelRow(frame, y)[x].luma; }
};

}  // namespace
}  // namespace korvex

using namespace korvex;

void HorizontalPass(int32_t threadIndex, int32_t threadCount, void* param1, void*) {
  const PassContext& context = *static_cast<const PassContext*>(param1);
  const FrameRecord& frame = *context.frame;
  const PlaneJob job{frame.width,           frame.height,      planePitch,          clampedRange(context.filter->settings),
                     &sharpenConstants,     context.lumaPlane, context.rowSumPlane, activeKernels};
  RecordSource source{frame, *activeKernels};
  // With one call, the vertical pass reads these row sums back and finds
  // them in the caches; with many, it makes its own and they go past the
  // caches (see vertical_pass.h).
  horizontalRows(job, rowBand(threadIndex, threadCount, frame.height),
                 threadCount == 1 ? RowSumWrite::kReadBack : RowSumWrite::kStream, source);
}
