// The first pass: each call takes a band of rows and, for every row of it,
// writes the luma as floats into the luma plane and the row's box sums into
// the row-sum plane, columns 0 to width - 1 only.
#include "engine/driver.h"
#include "engine/kernels.h"
#include "engine/pass_geometry.h"

namespace korvex {
namespace {

// A row is taken this many columns at a time, so that its samples stay in
// the nearest cache between the three walks over them.
constexpr int32_t kChunkWidth = 2048;

}  // namespace
}  // namespace korvex

using namespace korvex;

void HorizontalPass(int32_t threadIndex, int32_t threadCount, void* param1, void*) {
  const PassContext& context = *static_cast<const PassContext*>(param1);
  const FrameRecord& frame = *context.frame;
  const Band rows = rowBand(threadIndex, threadCount, frame.height);
  if (rows.begin >= rows.end) return;
  const int32_t width = frame.width;
  const int32_t range = clampedRange(context.filter->settings);
  const KernelSet& kernels = *activeKernels;
  // With one call, the vertical pass reads these row sums back and finds
  // them in the caches; with many, it makes its own and they go past the
  // caches (see vertical_pass.cpp).
  const bool readBack = threadCount == 1;

  // A chunk's samples with range + 1 columns before it and range after it,
  // every column clamped into the row: the edge samples stand for those
  // beyond the edges, in narrow rows on both sides of a window.
  alignas(64) int16_t padded[kChunkWidth + 2 * kMaxRange + 1];
  for (int32_t y = rows.begin; y < rows.end; ++y) {
    const PixelRecord* pixels = pixelRow(frame, y);
    float* luma = planeRow(context.lumaPlane, y, planePitch);
    float* sums = planeRow(context.rowSumPlane, y, planePitch);
    for (int32_t first = 0; first < width; first += kChunkWidth) {
      const int32_t count = width - first < kChunkWidth ? width - first : kChunkWidth;
      int16_t* own = padded + range + 1;
      kernels.gatherLuma(pixels + first, own, count);
      for (int32_t k = -range - 1; k < 0; ++k) own[k] = pixels[clampColumn(first + k, width)].luma;
      for (int32_t k = count; k < count + range; ++k) own[k] = pixels[clampColumn(first + k, width)].luma;
      kernels.widenLuma(own, luma + first, count);
      if (readBack)
        kernels.rowSums(own, count, range, sums + first);
      else
        kernels.streamRowSums(own, count, range, sums + first);
    }
  }
  if (!readBack) kernels.finishStreams();
}
