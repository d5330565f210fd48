// The second pass: each call takes a band of whole blocks of columns and
// walks it down the frame, a tile of up to kMaxTileWidth columns at a time.
// A row's luma is gathered once, as the walk reaches it, into a small ring of
// rows together with the neighbours' columns that the halo pass kept; its row
// sums go into a ring of 2 * range + 2 rows of the row-sum plane. The column
// sums move one row down at a time, and every row is sharpened and written
// back as soon as its box is complete, while it is still in the nearer caches.
#include "engine/driver.h"
#include "engine/kernels.h"
#include "engine/pass_geometry.h"

namespace korvex {
namespace {

// A gathered row: the tile's columns with range columns on either side,
// and one more on the left that the row sums read but do not use.
constexpr int32_t kPaddedWidth = kMaxTileWidth + 2 * kMaxRange + 1;
// Rows of the frame are asked for this far ahead of their first reading.
constexpr int32_t kPrefetchRows = 2;
constexpr int32_t kCacheLine = 64;

void prefetch(const PixelRecord* first, int32_t count) {
  const char* end = reinterpret_cast<const char*>(first + count);
  for (const char* line = reinterpret_cast<const char*>(first); line < end; line += kCacheLine)
    __builtin_prefetch(line, 1, 3);
}

// A slot of a ring of rows, moved on without a division per row.
struct RingSlot {
  int32_t slot;
  int32_t size;
  void advance() { slot = slot + 1 == size ? 0 : slot + 1; }
};

struct TileWalk {
  const PassContext& context;
  const FrameRecord& frame;
  const KernelSet& kernels;
  int32_t width;
  int32_t lastRow;
  int32_t range;
  int32_t ringRows;
  int32_t pitch;
  int32_t first;  // the tile's first column, on a block boundary
  int32_t count;  // its columns

  // The ring of row sums: 2 * range + 2 rows of the row-sum plane, a row
  // overwritten only once no column sum needs it any more.
  float* sumRow(int32_t slot) const { return planeRow(context.rowSumPlane, slot, pitch) + first; }

  // Row y's luma from first - range to first + count + range, every column
  // clamped into the frame: the tile's own from the frame, its neighbours'
  // from the halo pass's copies.
  void gather(int32_t y, int16_t* padded) const {
    int16_t* own = padded + range + 1;
    kernels.gatherLuma(pixelRow(frame, y) + first, own, count);
    const int16_t* kept = planeRow(context.lumaPlane, y, pitch);
    if (first > 0) {
      for (int32_t i = -range; i < 0; ++i) own[i] = kept[first + i];
    } else {
      for (int32_t i = -range; i < 0; ++i) own[i] = own[0];
    }
    const int32_t end = first + count;
    const int32_t beyond = width - end < range ? width - end : range;  // columns of the next tile
    for (int32_t i = 0; i < beyond; ++i) own[count + i] = kept[end + i];
    const int16_t last = own[count + beyond - 1];  // the frame's last column, where the rest clamp to
    for (int32_t i = beyond; i < range; ++i) own[count + i] = last;
    own[-range - 1] = own[-range];
  }
};

}  // namespace
}  // namespace korvex

using namespace korvex;

void SharpenPass(int32_t threadIndex, int32_t threadCount, void* param1, void*) {
  const PassContext& context = *static_cast<const PassContext*>(param1);
  const FrameRecord& frame = *context.frame;
  const int32_t range = clampedRange(context.filter->settings);
  const float weight = sharpenConstants.range4[0];
  const Band band = columnBand(threadIndex, threadCount, frame.width);

  // The gathered rows still to be sharpened: range + 1 of them at a time.
  alignas(64) int16_t lumaRing[kMaxRange + 1][kPaddedWidth];
  alignas(64) float columnSums[kMaxTileWidth];
  const int32_t tileWidth = tileWidthFor(blockWidthFor(frame.width));

  for (int32_t first = band.begin; first < band.end; first += tileWidth) {
    const int32_t count = band.end - first < tileWidth ? band.end - first : tileWidth;
    const TileWalk walk{context, frame,         *activeKernels, frame.width, frame.height - 1,
                        range,   2 * range + 2, planePitch,     first,       count};
    const KernelSet& kernels = walk.kernels;
    const int32_t lastRow = walk.lastRow;

    // Rows are taken in order: row p's luma goes to slot p mod (range + 1)
    // of the luma ring, its sums to slot p mod ringRows of the sum ring.
    RingSlot takeLuma{0, range + 1};
    RingSlot takeSums{0, walk.ringRows};
    int32_t lastTaken = 0;  // the sum slot of the last row taken
    auto takeRow = [&](int32_t y) {
      int16_t* row = lumaRing[takeLuma.slot];
      walk.gather(y, row);
      kernels.rowSums(row + range + 1, count, range, walk.sumRow(takeSums.slot));
      lastTaken = takeSums.slot;
      takeLuma.advance();
      takeSums.advance();
    };

    // Row 0's box: row 0 weighted by the range for the rows above the frame,
    // then rows 0 to range one at a time, the last row standing in for any
    // below the frame.
    for (int32_t y = 0; y <= range && y <= lastRow; ++y) takeRow(y);
    kernels.startColumnSums(columnSums, walk.sumRow(0), weight, count);
    for (int32_t k = 0; k <= range; ++k)
      kernels.addToColumnSums(columnSums, walk.sumRow(k < lastRow ? k : lastRow), count);
    kernels.sharpenRow(columnSums, lumaRing[0] + range + 1, pixelRow(frame, 0) + first, count,
                       sharpenConstants);

    // Each later row drops row y - range - 1 (row 0 while that lies above the
    // frame) and takes in row y + range (the last row once that lies below).
    RingSlot leaving{0, walk.ringRows};
    RingSlot lumaOfRow{0, range + 1};
    for (int32_t y = 1; y <= lastRow; ++y) {
      lumaOfRow.advance();
      if (y - range - 1 > 0) leaving.advance();
      if (y + range + kPrefetchRows <= lastRow)
        prefetch(pixelRow(frame, y + range + kPrefetchRows) + first, count);
      // Row y + range takes the luma slot of row y - 1, which is done.
      if (y + range <= lastRow) takeRow(y + range);
      kernels.advanceAndSharpenRow(columnSums, walk.sumRow(leaving.slot), walk.sumRow(lastTaken),
                                   lumaRing[lumaOfRow.slot] + range + 1, pixelRow(frame, y) + first, count,
                                   sharpenConstants);
    }
  }
}
