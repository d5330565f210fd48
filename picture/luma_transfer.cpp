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

LumaRows allRows(const SampleGrid& grid, const runner::FrameBuffer& frame) {
  LumaRows rows;
  rows.samples = grid.data;
  rows.rowBytes = grid.rowBytes;
  rows.records = frame.pixels();
  rows.recordPitch = frame.pitch();
  rows.width = grid.width;
  rows.rows = grid.height;
  rows.channels = grid.channels;
  rows.depth = grid.depth;
  rows.rgb = grid.source == LumaSource::kRgb;
  return rows;
}

struct BandRequest {
  LumaRows rows;
  int32_t bandRows;
  const LumaKernels* kernels;
  bool toModule;
  std::vector<uint64_t> changed;  // one count per band, summed at the end

  LumaRows band(int32_t index) const {
    const int32_t first = index * bandRows;
    return rows.band(first, std::min(bandRows, rows.rows - first));
  }
};

void runBand(int32_t index, int32_t, void* context) {
  auto& request = *static_cast<BandRequest*>(context);
  if (request.toModule)
    request.kernels->toModule(request.band(index));
  else
    request.changed[index] = request.kernels->fromModule(request.band(index));
}

uint64_t runBands(const LumaRows& rows, bool toModule, runner::ThreadPool* pool, const LumaKernels& kernels) {
  if (rows.width <= 0 || rows.rows <= 0) return 0;
  const int32_t threads = pool != nullptr ? pool->threads() : 1;
  const int32_t wanted = std::max(1, std::min(threads * kBandsPerThread, rows.rows / kMinimumBandRows));
  if (threads == 1 || wanted == 1) return toModule ? (kernels.toModule(rows), 0) : kernels.fromModule(rows);
  BandRequest request{rows, (rows.rows + wanted - 1) / wanted, &kernels, toModule, {}};
  const int32_t bands = (rows.rows + request.bandRows - 1) / request.bandRows;
  request.changed.assign(bands, 0);
  pool->run(bands, runBand, &request);
  uint64_t changed = 0;
  for (uint64_t count : request.changed) changed += count;
  return changed;
}

}  // namespace

void lumaToModule(const SampleGrid& grid, runner::FrameBuffer& frame, runner::ThreadPool* pool) {
  runBands(allRows(grid, frame), true, pool, chosenLumaKernels());
}

uint64_t lumaFromModule(const SampleGrid& grid, const runner::FrameBuffer& frame, runner::ThreadPool* pool) {
  return runBands(allRows(grid, frame), false, pool, chosenLumaKernels());
}

void lumaToModule(const SampleGrid& grid, runner::FrameBuffer& frame, runner::ThreadPool* pool,
                  const LumaKernels& kernels) {
  runBands(allRows(grid, frame), true, pool, kernels);
}

uint64_t lumaFromModule(const SampleGrid& grid, const runner::FrameBuffer& frame, runner::ThreadPool* pool,
                        const LumaKernels& kernels) {
  return runBands(allRows(grid, frame), false, pool, kernels);
}

}  // namespace korvex::picture
