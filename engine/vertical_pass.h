// The second pass, for any destination of the sharpened luma: each call
// takes a band of columns and walks it down the frame, a tile at a time: the column sums start from the first rows' box
// sums and then move one row down at a time in the defined order, the
// leaving row's sums subtracted and the entering row's added, and every row
// is sharpened and written back at once. The row sums come one of two ways:
//
// - One call for the whole frame is limited by its arithmetic more than by
//   memory: it reads the row sums that the horizontal pass left in the
//   row-sum plane, in tiles as wide as a 4K row, so that each row's runs of
//   the frame and of both planes follow the ones before them in memory,
//   which the processor's prefetchers track.
// - Many calls at once are limited by memory traffic: each makes a row's box
//   sums again from the luma plane of a narrower tile and range columns
//   either side (exact integers, so the very floats of the row-sum plane,
//   from memory that is still near) into a small ring of 2 * range + 2 rows.
//
// A Sink takes the sharpened luma of a tile's row:
//   PixelRecord* row(int32_t y, int32_t first, int32_t count)
//       the records whose luma words the row's columns first to
//       first + count - 1 go into; a column whose difference is ignored may
//       be left unwritten, so they hold that row's luma already
//   void finish(int32_t y, int32_t first, int32_t count)   the row is written
//   void prefetch(int32_t y, int32_t first, int32_t count) it will be soon
#pragma once

#include "engine/pass_geometry.h"
#include "engine/plane_job.h"

namespace korvex {
namespace vertical {

// One call's tiles: a 4K row at once, its column sums 16 KB of stack.
constexpr int32_t kWholeRowTileWidth = 4096;

constexpr int32_t kTileWidth = 512;
constexpr int32_t kRingRows = 2 * kMaxRange + 2;
// Luma plane rows are asked for this far ahead of their first reading, and
// the frame's rows, for writing, this far ahead of their sharpening: each row
// of a tile is a short run that the processor's own prefetchers would find
// late, and a luma store that waits for its line holds up the stores after it.
constexpr int32_t kPlanePrefetchRows = 6;
constexpr int32_t kPixelPrefetchRows = 16;
constexpr int32_t kCacheLine = 64;

template <int kForWriting, typename T>
inline void prefetchRow(const T* first, int32_t count) {
  const char* end = reinterpret_cast<const char*>(first + count);
  for (const char* line = reinterpret_cast<const char*>(first); line < end; line += kCacheLine)
    __builtin_prefetch(line, kForWriting, 3);
}

// A slot of a ring of rows, moved on without a division per row.
struct RingSlot {
  int32_t slot;
  int32_t size;
  void advance() { slot = slot + 1 == size ? 0 : slot + 1; }
};

struct Tile {
  const PlaneJob& job;
  int32_t first;  // the tile's first column
  int32_t count;  // its columns

  const float* lumaRow(int32_t y) const { return planeRow(job.lumaPlane, y, job.planePitch); }

  // Row y's box sums for the tile's columns. Where a window lies inside the
  // frame the plane row itself holds it; the few columns whose windows
  // reach past an edge take their samples clamped into a copy.
  void rowSums(int32_t y, float* sums, float* padded) const {
    const int32_t range = job.range;
    const float* row = lumaRow(y);
    const int32_t end = first + count;
    const int32_t insideBegin = first > range + 1 ? first : range + 1;
    const int32_t insideEnd = end < job.width - range ? end : job.width - range;
    if (insideBegin >= insideEnd) {
      clampedRowSums(row, first, end, sums, padded);
      return;
    }
    if (first < insideBegin) clampedRowSums(row, first, insideBegin, sums, padded);
    job.kernels->rowSumsOfPlane(row + insideBegin, insideEnd - insideBegin, range, sums + (insideBegin - first));
    if (insideEnd < end) clampedRowSums(row, insideEnd, end, sums + (insideEnd - first), padded);
  }

  void clampedRowSums(const float* row, int32_t begin, int32_t end, float* sums, float* padded) const {
    const int32_t range = job.range;
    for (int32_t x = begin - range - 1; x < end + range; ++x)
      padded[x - begin + range + 1] = row[clampColumn(x, job.width)];
    job.kernels->rowSumsOfPlane(padded + range + 1, end - begin, range, sums);
  }
};

}  // namespace vertical

// One call for the whole frame: the row sums straight from the row-sum plane.
template <typename Sink>
void sharpenFromRowSumPlane(const PlaneJob& job, Band band, Sink& sink) {
  using namespace vertical;
  const KernelSet& kernels = *job.kernels;
  const SharpenConstants& constants = *job.constants;
  const int32_t range = job.range;
  const int32_t lastRow = job.height - 1;
  const float weight = constants.range4[0];

  alignas(64) float columnSums[kWholeRowTileWidth];

  for (int32_t first = band.begin; first < band.end; first += kWholeRowTileWidth) {
    const int32_t count = band.end - first < kWholeRowTileWidth ? band.end - first : kWholeRowTileWidth;
    auto sums = [&](int32_t y) { return planeRow(job.rowSumPlane, y, job.planePitch) + first; };
    auto luma = [&](int32_t y) { return planeRow(job.lumaPlane, y, job.planePitch) + first; };

    // Rows outside the frame are clamped: row 0 stands for those above it,
    // the last row for those below.
    kernels.startColumnSums(columnSums, sums(0), weight, count);
    for (int32_t k = 0; k <= range; ++k)
      kernels.addToColumnSums(columnSums, sums(k < lastRow ? k : lastRow), count);
    kernels.sharpenRow(columnSums, luma(0), sink.row(0, first, count), count, constants);
    sink.finish(0, first, count);
    for (int32_t y = 1; y <= lastRow; ++y) {
      const int32_t leaving = y - range - 1 > 0 ? y - range - 1 : 0;
      const int32_t entering = y + range < lastRow ? y + range : lastRow;
      kernels.advanceAndSharpenRow(columnSums, sums(leaving), sums(entering), luma(y), sink.row(y, first, count),
                                   count, constants);
      sink.finish(y, first, count);
    }
  }
}

// Many calls at once: memory traffic is what limits them, so each makes the
// row sums again from the luma plane, tile by tile, instead of reading the
// row-sum plane as well.
template <typename Sink>
void sharpenMakingRowSums(const PlaneJob& job, Band band, Sink& sink) {
  using namespace vertical;
  const KernelSet& kernels = *job.kernels;
  const SharpenConstants& constants = *job.constants;
  const int32_t range = job.range;
  const int32_t lastRow = job.height - 1;
  const float weight = constants.range4[0];

  alignas(64) float sumRing[kRingRows][kTileWidth];
  alignas(64) float columnSums[kTileWidth];
  alignas(64) float padded[kTileWidth + 2 * kMaxRange + 1];

  for (int32_t first = band.begin; first < band.end; first += kTileWidth) {
    const int32_t count = band.end - first < kTileWidth ? band.end - first : kTileWidth;
    const Tile tile{job, first, count};
    const int32_t ringRows = 2 * range + 2;

    // Row p's sums go to slot p mod ringRows; a slot is taken again only
    // once no column sum needs its row. Rows outside the frame are clamped:
    // row 0 stands for those above it, the last row for those below.
    const int32_t firstRows = range < lastRow ? range : lastRow;
    for (int32_t y = 0; y <= firstRows; ++y) tile.rowSums(y, sumRing[y], padded);
    kernels.startColumnSums(columnSums, sumRing[0], weight, count);
    for (int32_t k = 0; k <= range; ++k)
      kernels.addToColumnSums(columnSums, sumRing[k < lastRow ? k : lastRow], count);
    kernels.sharpenRow(columnSums, tile.lumaRow(0) + first, sink.row(0, first, count), count, constants);
    sink.finish(0, first, count);

    RingSlot entering{firstRows, ringRows};
    RingSlot leaving{0, ringRows};
    for (int32_t y = 1; y <= lastRow; ++y) {
      if (y - range - 1 > 0) leaving.advance();
      if (y + range <= lastRow) {
        entering.advance();
        tile.rowSums(y + range, sumRing[entering.slot], padded);
      }
      if (y + range + kPlanePrefetchRows <= lastRow)
        prefetchRow<0>(tile.lumaRow(y + range + kPlanePrefetchRows) + first, count);
      if (y + kPixelPrefetchRows <= lastRow) sink.prefetch(y + kPixelPrefetchRows, first, count);
      kernels.advanceAndSharpenRow(columnSums, sumRing[leaving.slot], sumRing[entering.slot],
                                   tile.lumaRow(y) + first, sink.row(y, first, count), count, constants);
      sink.finish(y, first, count);
    }
  }
}

}  // namespace korvex
