// The second pass: each call takes a band of columns, in tiles narrow enough
// to stay in the processor's caches, and walks each tile down the frame. Row
// sums of a tile's columns are made as the walk reaches them and kept in a
// ring of 2 * range + 2 rows of the row-sum plane; the column sums move one
// row down at a time, and every row is sharpened and written back as soon as
// its box is complete.
#include "engine/driver.h"
#include "engine/kernels.h"
#include "engine/pass_geometry.h"

namespace korvex {
namespace {

constexpr int32_t kTileWidth = 512;
// Rows of the edit buffer are asked for this far ahead of their stores: they
// were read by the first pass long ago and have left the nearer caches.
constexpr int32_t kPrefetchRows = 2;
constexpr int32_t kCacheLine = 64;

template <typename Sample>
void prefetch(const Sample* first, int32_t count) {
  const char* end = reinterpret_cast<const char*>(first + count);
  for (const char* line = reinterpret_cast<const char*>(first); line < end; line += kCacheLine)
    __builtin_prefetch(line, 1, 3);
}

}  // namespace
}  // namespace korvex

using namespace korvex;

void SharpenPass(int32_t threadIndex, int32_t threadCount, void* param1, void*) {
  const PassContext& context = *static_cast<const PassContext*>(param1);
  const FrameRecord& frame = *context.frame;
  const KernelSet& kernels = *activeKernels;
  const int32_t width = frame.width;
  const int32_t lastRow = frame.height - 1;
  const int32_t range = clampedRange(context.filter->settings);
  const int32_t ringRows = 2 * range + 2;
  const int32_t pitch = planePitch;
  const float weight = sharpenConstants.range4[0];
  const Band band = columnBand(threadIndex, threadCount, width, pitch);

  alignas(32) float columnSums[kTileWidth];

  for (int32_t tile = band.begin; tile < band.end; tile += kTileWidth) {
    const int32_t count = band.end - tile < kTileWidth ? band.end - tile : kTileWidth;
    // Row y's sums live in ring row y mod ringRows; a row is overwritten only
    // once no column sum needs it any more.
    auto ring = [&](int32_t y) { return planeRow(context.rowSumPlane, y % ringRows, pitch) + tile; };
    auto luma = [&](int32_t y) { return planeRow(context.lumaPlane, y, pitch); };
    auto makeRowSums = [&](int32_t y) { kernels.rowSums(luma(y), width, tile, count, range, ring(y)); };
    auto clampRow = [&](int32_t y) { return y < 0 ? 0 : (y > lastRow ? lastRow : y); };

    // Row 0's box: row 0 weighted by the range for the rows above the frame,
    // then rows 0 to range one at a time.
    for (int32_t y = 0; y <= range && y <= lastRow; ++y) makeRowSums(y);
    kernels.startColumnSums(columnSums, ring(0), weight, count);
    for (int32_t k = 0; k <= range; ++k) kernels.addToColumnSums(columnSums, ring(clampRow(k)), count);
    kernels.sharpenRow(columnSums, luma(0) + tile, pixelRow(frame, 0) + tile, count, sharpenConstants);

    for (int32_t y = 1; y <= lastRow; ++y) {
      if (y + kPrefetchRows <= lastRow) prefetch(pixelRow(frame, y + kPrefetchRows) + tile, count);
      if (y + range + kPrefetchRows <= lastRow) prefetch(luma(y + range + kPrefetchRows) + tile, count);
      if (y + range <= lastRow) makeRowSums(y + range);
      kernels.advanceAndSharpenRow(columnSums, ring(clampRow(y - range - 1)), ring(clampRow(y + range)),
                                   luma(y) + tile, pixelRow(frame, y) + tile, count, sharpenConstants);
    }
  }
}
