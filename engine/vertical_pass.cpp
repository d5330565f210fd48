// The module's second pass: each call takes a band of columns of the host's
// frame and writes its sharpened luma straight into the host's records.
#include "engine/vertical_pass.h"

namespace korvex {
namespace {

struct RecordSink {
  const FrameRecord& frame;

  PixelRecord* row(int32_t y, int32_t first, int32_t) const { return pixelRow(frame, y) + first; }
  void finish(int32_t, int32_t, int32_t) const {}
  void prefetch(int32_t y, int32_t first, int32_t count) const {
    vertical::prefetchRow<1>(pixelRow(frame, y) + first, count);
  }
};

}  // namespace
}  // namespace korvex

using namespace korvex;

void VerticalPass(int32_t threadIndex, int32_t threadCount, void* param1, void*) {
  const PassContext& context = *static_cast<const PassContext*>(param1);
  const FrameRecord& frame = *context.frame;
  const Band band = columnBand(threadIndex, threadCount, frame.width, planePitch);
  if (band.begin >= band.end) return;
  const PlaneJob job{frame.width,       frame.height,      planePitch,          clampedRange(context.filter->settings),
                     &sharpenConstants, context.lumaPlane, context.rowSumPlane, activeKernels};
  RecordSink sink{frame};
  if (threadCount == 1)
    sharpenFromRowSumPlane(job, band, sink);
  else
    sharpenMakingRowSums(job, band, sink);
}
