#include "library/sharpen_grid.h"

#include <cstddef>

#include "engine/horizontal_pass.h"
#include "engine/vertical_pass.h"
#include "library/scratch_cache.h"
#include "runner/kernel_switch.h"

namespace korvex::library {
namespace {

const KernelSet& engineKernels() {
  static const KernelSet* const chosen = [] {
    const KernelSet* sets[kMaxKernelSets];
    return runner::widestAllowed(sets, supportedKernelSets(sets));
  }();
  return *chosen;
}

struct GridJob {
  picture::LumaRows rows;
  const picture::LumaKernels* luma;
  PlaneJob plane;
  size_t pixelBytes;

  // count columns of row y from column first on, beside records.
  picture::LumaRows span(int32_t y, int32_t first, int32_t count, PixelRecord* records) const {
    picture::LumaRows part = rows.band(y, 1);
    part.samples += static_cast<size_t>(first) * pixelBytes;
    part.records = records;
    part.recordPitch = 0;
    part.width = count;
    return part;
  }
};

// The first pass reads the samples through the module's records: a chunk of
// a row at a time, brought to the module's scale in a small buffer that
// stays in the nearest cache.
struct SampleSource {
  explicit SampleSource(const GridJob& j) : job(j) {}
  const GridJob& job;
  PixelRecord records[kHorizontalChunkWidth];

  void gather(int32_t y, int32_t first, int32_t count, int16_t* luma) {
    job.luma->toModule(job.span(y, first, count, records));
    job.plane.kernels->gatherLuma(records, luma, count);
  }
  int16_t at(int32_t y, int32_t x) {
    picture::plainToModule(job.span(y, x, 1, records), 0);
    return records[0].luma;
  }
};

// The second pass writes a tile's row of results into records that hold
// the row's luma already (a pixel it leaves alone may go unwritten), and
// each pixel's change then goes onto its samples.
struct SampleSink {
  explicit SampleSink(const GridJob& j) : job(j) {}
  const GridJob& job;
  PixelRecord records[vertical::kTileWidth];

  PixelRecord* row(int32_t y, int32_t first, int32_t count) {
    const float* luma = planeRow(job.plane.lumaPlane, y, job.plane.planePitch) + first;
    for (int32_t x = 0; x < count; ++x) records[x].luma = static_cast<int16_t>(luma[x]);
    return records;
  }
  void finish(int32_t y, int32_t first, int32_t count) { job.luma->fromModule(job.span(y, first, count, records)); }
  void prefetch(int32_t y, int32_t first, int32_t count) const {
    const uint8_t* samples = job.rows.band(y, 1).samples + static_cast<size_t>(first) * job.pixelBytes;
    vertical::prefetchRow<1>(samples, static_cast<int32_t>(count * job.pixelBytes));
  }
};

void horizontalTask(void* context, int32_t index, int32_t count) {
  const GridJob& job = *static_cast<const GridJob*>(context);
  SampleSource source(job);
  horizontalRows(job.plane, rowBand(index, count, job.plane.height), RowSumWrite::kNone, source);
}

void verticalTask(void* context, int32_t index, int32_t count) {
  const GridJob& job = *static_cast<const GridJob*>(context);
  const Band band = columnBand(index, count, job.plane.width, job.plane.planePitch);
  if (band.begin >= band.end) return;
  SampleSink sink(job);
  sharpenMakingRowSums(job.plane, band, sink);
}

}  // namespace

int sharpenGrid(const picture::LumaRows& rows, const Settings& settings, const Threads& threads,
                ScratchCache& scratch) {
  const int32_t pitch = planePitchOf(rows.width);
  const size_t bytes = static_cast<size_t>(pitch) * static_cast<size_t>(rows.rows) * sizeof(float);
  float* lumaPlane = static_cast<float*>(scratch.take(bytes));
  if (lumaPlane == nullptr) return KORVEX_ERROR_NO_MEMORY;

  const SharpenConstants constants = sharpenConstantsOf(settings.amount, settings.range, settings.threshold);
  GridJob job{rows, &picture::chosenLumaKernels(),
              PlaneJob{rows.width, rows.rows, pitch, settings.range, &constants, lumaPlane, nullptr,
                       &engineKernels()},
              static_cast<size_t>(rows.channels) * (rows.wide() ? 2 : 1)};
  threads.run(threads.user, threads.count, horizontalTask, &job);
  threads.run(threads.user, threads.count, verticalTask, &job);
  scratch.giveBack(lumaPlane);
  return KORVEX_OK;
}

}  // namespace korvex::library
