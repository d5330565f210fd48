// The first pass: each call takes a band of rows and keeps, in the luma
// plane, the luma of the columns within range of every block boundary. The
// sharpening pass reads a block's own columns straight from the frame, and
// its neighbours' columns from here, as they were before any was rewritten.
#include "engine/driver.h"
#include "engine/kernels.h"
#include "engine/pass_geometry.h"

using namespace korvex;

void HaloPass(int32_t threadIndex, int32_t threadCount, void* param1, void*) {
  const PassContext& context = *static_cast<const PassContext*>(param1);
  const FrameRecord& frame = *context.frame;
  const int32_t width = frame.width;
  const int32_t range = clampedRange(context.filter->settings);
  const int32_t blockWidth = blockWidthFor(width);
  const Band rows = rowBand(threadIndex, threadCount, frame.height);
  for (int32_t y = rows.begin; y < rows.end; ++y) {
    const PixelRecord* pixels = pixelRow(frame, y);
    int16_t* luma = planeRow(context.lumaPlane, y, planePitch);
    for (int32_t boundary = blockWidth; boundary < width; boundary += blockWidth) {
      const int32_t first = boundary - range;
      const int32_t end = boundary + range < width ? boundary + range : width;
      activeKernels->gatherLuma(pixels + first, luma + first, end - first);
    }
  }
}
