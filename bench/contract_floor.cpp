/*
 * Runs the contract floor: run packs the frame, both planes and the optional changed bits into one
 * FloorWork, then makes two dispatches over every thread of the pool. Each worker turns its index
 * into a band, rows for the first dispatch and columns for the second, and hands it to the chosen
 * loop set. The second dispatch reads back the luma plane the first one fills, so the order
 * matters.
 */
#include "bench/contract_floor.h"

#include "bench/floor_loops.h"
#include "engine/pass_geometry.h"

namespace korvex::bench {
namespace {

void fillRows(int32_t index, int32_t count, void* context) {
  const FloorWork& work = *static_cast<const FloorWork*>(context);
  // Rows split as the horizontal pass splits them.
  const Band rows = rowBand(index, count, work.height);
  chosenFloorLoops().fillRows(work, rows.begin, rows.end);
}

void writeColumns(int32_t index, int32_t count, void* context) {
  const FloorWork& work = *static_cast<const FloorWork*>(context);
  // Columns split as the vertical pass splits them, with the plane's pitch.
  const Band columns = columnBand(index, count, work.width, work.planePitch);
  chosenFloorLoops().writeColumns(work, columns.begin, columns.end);
}

}  // namespace

// Three bytes of slack: changedAt reads four at a time.
int32_t changedBytesPerRow(int32_t width) { return (width + 7) / 8 + 3; }

const char* ContractFloor::vectorSet() { return chosenFloorLoops().name; }

void ContractFloor::run(runner::ThreadPool& pool, runner::FrameBuffer& frame, float* lumaPlane,
                        float* rowSumPlane, const ChangedPixels* changed) {
  // A null changed leaves the bits null, so every luma word is written.
  FloorWork work{frame.pixels(),
                 frame.pitch(),
                 frame.width(),
                 frame.height(),
                 lumaPlane,
                 rowSumPlane,
                 static_cast<int32_t>(runner::planePitchFor(frame.width())),
                 changed != nullptr ? changed->data() : nullptr,
                 changedBytesPerRow(frame.width())};
  pool.run(pool.threads(), fillRows, &work);
  pool.run(pool.threads(), writeColumns, &work);
}

}  // namespace korvex::bench
