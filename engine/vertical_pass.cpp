// The second pass: each call takes a band of columns and walks it down the
// frame, a tile of up to kTileWidth columns at a time. The column sums start
// from the row-sum plane's first rows and then move one row down at a time
// in the defined order, the leaving row's sums subtracted and the entering
// row's added, both read from the row-sum plane; every row is sharpened and
// written back at once.
#include "engine/driver.h"
#include "engine/kernels.h"
#include "engine/pass_geometry.h"

namespace korvex {
namespace {

// A whole row of a 4K frame is one tile: each row's run of the frame and of
// both planes then follows the one before it in memory, which the
// processor's prefetchers track, and the 2 * range + 1 rows of sums between
// a row's entering and its leaving stay in the core's caches.
constexpr int32_t kTileWidth = 4096;

}  // namespace
}  // namespace korvex

using namespace korvex;

void VerticalPass(int32_t threadIndex, int32_t threadCount, void* param1, void*) {
  const PassContext& context = *static_cast<const PassContext*>(param1);
  const FrameRecord& frame = *context.frame;
  const Band band = columnBand(threadIndex, threadCount, frame.width, planePitch);
  if (band.begin >= band.end) return;
  const int32_t range = clampedRange(context.filter->settings);
  const int32_t lastRow = frame.height - 1;
  const float weight = sharpenConstants.range4[0];
  const KernelSet& kernels = *activeKernels;

  alignas(64) float columnSums[kTileWidth];

  for (int32_t first = band.begin; first < band.end; first += kTileWidth) {
    const int32_t count = band.end - first < kTileWidth ? band.end - first : kTileWidth;
    auto sums = [&](int32_t y) { return planeRow(context.rowSumPlane, y, planePitch) + first; };
    auto luma = [&](int32_t y) { return planeRow(context.lumaPlane, y, planePitch) + first; };

    // Rows outside the frame are clamped: row 0 stands for those above it,
    // the last row for those below.
    kernels.startColumnSums(columnSums, sums(0), weight, count);
    for (int32_t k = 0; k <= range; ++k)
      kernels.addToColumnSums(columnSums, sums(k < lastRow ? k : lastRow), count);
    kernels.sharpenRow(columnSums, luma(0), pixelRow(frame, 0) + first, count, sharpenConstants);
    for (int32_t y = 1; y <= lastRow; ++y) {
      const int32_t leaving = y - range - 1 > 0 ? y - range - 1 : 0;
      const int32_t entering = y + range < lastRow ? y + range : lastRow;
      kernels.advanceAndSharpenRow(columnSums, sums(leaving), sums(entering), luma(y),
                                   pixelRow(frame, y) + first, count, sharpenConstants);
    }
  }
}
