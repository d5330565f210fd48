// The first pass over a band of rows, for any source of luma: for every row,
// the luma as floats into the luma plane and, where the job has a row-sum
// plane, the row's box sums into it, columns 0 to width - 1 only.
//
// A Source gives a row's luma as 16-bit words:
//   void gather(int32_t y, int32_t first, int32_t count, int16_t* luma)
//       columns first to first + count - 1 of row y, all inside the row
//   int16_t at(int32_t y, int32_t x)     one sample, x inside the row
#pragma once

#include "engine/pass_geometry.h"
#include "engine/plane_job.h"

namespace korvex {

// What becomes of a row's box sums: read back soon by the same thread,
// streamed past the caches for another thread, or not made at all (the
// vertical pass then makes its own from the luma plane).
enum class RowSumWrite { kReadBack, kStream, kNone };

// A row is taken this many columns at a time, so that its samples stay in
// the nearest cache between the walks over them.
constexpr int32_t kHorizontalChunkWidth = 2048;

template <typename Source>
void horizontalRows(const PlaneJob& job, Band rows, RowSumWrite write, Source& source) {
  if (rows.begin >= rows.end) return;
  const int32_t width = job.width;
  const int32_t range = job.range;
  const KernelSet& kernels = *job.kernels;

  // A chunk's samples with range + 1 columns before it and range after it,
  // every column clamped into the row: the edge samples stand for those
  // beyond the edges, in narrow rows on both sides of a window.
  alignas(64) int16_t padded[kHorizontalChunkWidth + 2 * kMaxRange + 1];
  for (int32_t y = rows.begin; y < rows.end; ++y) {
    float* luma = planeRow(job.lumaPlane, y, job.planePitch);
    float* sums = write == RowSumWrite::kNone ? nullptr : planeRow(job.rowSumPlane, y, job.planePitch);
    for (int32_t first = 0; first < width; first += kHorizontalChunkWidth) {
      const int32_t count = width - first < kHorizontalChunkWidth ? width - first : kHorizontalChunkWidth;
      int16_t* own = padded + range + 1;
      source.gather(y, first, count, own);
      kernels.widenLuma(own, luma + first, count);
      if (write == RowSumWrite::kNone) continue;
      for (int32_t k = -range - 1; k < 0; ++k) own[k] = source.at(y, clampColumn(first + k, width));
      for (int32_t k = count; k < count + range; ++k) own[k] = source.at(y, clampColumn(first + k, width));
      if (write == RowSumWrite::kReadBack)
        kernels.rowSums(own, count, range, sums + first);
      else
        kernels.streamRowSums(own, count, range, sums + first);
    }
  }
  if (write == RowSumWrite::kStream) kernels.finishStreams();
}

}  // namespace korvex
