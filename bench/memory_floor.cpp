#include "bench/memory_floor.h"

#include <cstddef>
#include <cstdint>

#include "engine/pass_geometry.h"

namespace korvex::bench {
namespace {

// Zero, but read from memory at every band: the compiler cannot prove the
// stores rewrite what was loaded, so neither the loads nor the stores go.
volatile uint16_t opaqueZero = 0;
constexpr int32_t kWordsPerPixel = sizeof(PixelRecord) / sizeof(uint16_t);

void touchBand(int32_t index, int32_t count, void* context) {
  runner::FrameBuffer& frame = *static_cast<runner::FrameBuffer*>(context);
  const Band rows = rowBand(index, count, frame.height());
  const uint16_t zero = opaqueZero;
  const int32_t width = frame.width();
  const int32_t words = width * kWordsPerPixel;
  for (int32_t y = rows.begin; y < rows.end; ++y) {
    // Whole rows of words, so the loop runs at full vector width: the cache
    // lines that hold the luma hold the other components too, so the memory
    // traffic is that of writing the luma alone.
    uint16_t* row = reinterpret_cast<uint16_t*>(frame.row(y));
    for (int32_t i = 0; i < words; ++i) row[i] ^= zero;
  }
}

}  // namespace

void touchFrame(runner::ThreadPool& pool, runner::FrameBuffer& frame) {
  pool.run(pool.threads(), &touchBand, &frame);
}

}  // namespace korvex::bench
