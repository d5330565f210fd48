#include "bench/memory_floor.h"

#include "bench/floor_loops.h"
#include "engine/pass_geometry.h"

namespace korvex::bench {
namespace {

void touchBand(int32_t index, int32_t count, void* context) {
  const FloorWork& work = *static_cast<const FloorWork*>(context);
  const Band rows = rowBand(index, count, work.height);
  chosenFloorLoops().touchRows(work, rows.begin, rows.end);
}

}  // namespace

void touchFrame(runner::ThreadPool& pool, runner::FrameBuffer& frame) {
  FloorWork work{
      frame.pixels(), frame.pitch(), frame.width(), frame.height(), nullptr, nullptr, 0, nullptr, 0};
  pool.run(pool.threads(), &touchBand, &work);
}

}  // namespace korvex::bench
