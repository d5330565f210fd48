#include "picture/luma_transfer.h"

#include <algorithm>
#include <vector>

#include "picture/luma_kernels.h"

namespace korvex::picture {
namespace {

// Rows per band at the least: fewer would spend more on handing out bands
// than on the rows.
constexpr int32_t kMinimumBandRows = 8;
// Bands per thread, so that a thread slowed by other work leaves its share
// to the others.
constexpr int32_t kBandsPerThread = 4;

LumaRows allRows(const SampleGrid& grid, PixelRecord* records, ptrdiff_t recordPitch) {
  LumaRows rows;
  rows.samples = grid.data;
  rows.rowBytes = grid.rowBytes;
  rows.records = records;
  rows.recordPitch = recordPitch;
  rows.width = grid.width;
  rows.rows = grid.height;
  rows.channels = grid.channels;
  rows.depth = grid.depth;
  rows.rgb = grid.source != LumaSource::kChannel0;
  rows.bgr = grid.source == LumaSource::kBgr;
  rows.shift = grid.shift;
  return rows;
}

LumaRows allRows(const SampleGrid& grid, const runner::FrameBuffer& frame) {
  return allRows(grid, frame.pixels(), frame.pitch());
}

enum class Direction { kToModule, kFromModule };

struct BandRequest {
  LumaRows rows;
  int32_t bandRows;
  const LumaKernels* kernels;
  Direction direction;
  std::vector<uint64_t> changed;  // one count per band, summed at the end

  LumaRows band(int32_t index) const {
    const int32_t first = index * bandRows;
    return rows.band(first, std::min(bandRows, rows.rows - first));
  }
};

void runBand(int32_t index, int32_t, void* context) {
  auto& request = *static_cast<BandRequest*>(context);
  if (request.direction == Direction::kToModule)
    request.kernels->toModule(request.band(index));
  else
    request.changed[index] = request.kernels->fromModule(request.band(index));
}

uint64_t runBands(const LumaRows& rows, Direction direction, runner::ThreadPool* pool,
                  const LumaKernels& kernels) {
  const bool toModule = direction == Direction::kToModule;
  if (rows.width <= 0 || rows.rows <= 0) return 0;
  const int32_t threads = pool != nullptr ? pool->threads() : 1;
  const int32_t wanted = std::max(1, std::min(threads * kBandsPerThread, rows.rows / kMinimumBandRows));
  if (threads == 1 || wanted == 1) return toModule ? (kernels.toModule(rows), 0) : kernels.fromModule(rows);
  BandRequest request{rows, (rows.rows + wanted - 1) / wanted, &kernels, direction, {}};
  const int32_t bands = (rows.rows + request.bandRows - 1) / request.bandRows;
  request.changed.assign(bands, 0);
  pool->run(bands, runBand, &request);
  uint64_t changed = 0;
  for (uint64_t count : request.changed) changed += count;
  return changed;
}

}  // namespace

void lumaToModule(const SampleGrid& grid, runner::FrameBuffer& frame, runner::ThreadPool* pool) {
  runBands(allRows(grid, frame), Direction::kToModule, pool, chosenLumaKernels());
}

uint64_t lumaFromModule(const SampleGrid& grid, const runner::FrameBuffer& frame, runner::ThreadPool* pool) {
  return runBands(allRows(grid, frame), Direction::kFromModule, pool, chosenLumaKernels());
}

void lumaToModule(const SampleGrid& grid, PixelRecord* records, ptrdiff_t recordPitch) {
  runBands(allRows(grid, records, recordPitch), Direction::kToModule, nullptr, chosenLumaKernels());
}

uint64_t lumaFromModule(const SampleGrid& grid, const PixelRecord* records, ptrdiff_t recordPitch) {
  // The records are only read on the way back.
  return runBands(allRows(grid, const_cast<PixelRecord*>(records), recordPitch), Direction::kFromModule,
                  nullptr, chosenLumaKernels());
}

void lumaToModule(const SampleGrid& grid, runner::FrameBuffer& frame, runner::ThreadPool* pool,
                  const LumaKernels& kernels) {
  runBands(allRows(grid, frame), Direction::kToModule, pool, kernels);
}

uint64_t lumaFromModule(const SampleGrid& grid, const runner::FrameBuffer& frame, runner::ThreadPool* pool,
                        const LumaKernels& kernels) {
  return runBands(allRows(grid, frame), Direction::kFromModule, pool, kernels);
}

}  // namespace korvex::picture
