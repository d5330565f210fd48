// The first pass: each call takes a band of rows and copies their luma into
// the luma plane, so that the sharpening pass reads every sample as it was
// before any pixel is rewritten.
#include "engine/driver.h"
#include "engine/kernels.h"
#include "engine/pass_geometry.h"

using namespace korvex;

void LumaPass(int32_t threadIndex, int32_t threadCount, void* param1, void*) {
  const PassContext& context = *static_cast<const PassContext*>(param1);
  const FrameRecord& frame = *context.frame;
  const Band rows = rowBand(threadIndex, threadCount, frame.height);
  for (int32_t y = rows.begin; y < rows.end; ++y)
    activeKernels->gatherLuma(pixelRow(frame, y), planeRow(context.lumaPlane, y, planePitch), frame.width);
}
