// The contract floor: the memory traffic that the module's two passes cannot
// avoid, moved as fast as plain vector code of the widest set the processor
// has (chosen as the module's kernels are) can move it, with no arithmetic,
// as two dispatches on the same pool.
#pragma once

#include <cstdint>
#include <vector>

#include "runner/frame_buffer.h"
#include "runner/thread_pool.h"

namespace korvex::bench {

// One bit per pixel, pixel x of row y at bit x % 8 of byte
// y * changedBytesPerRow(width) + x / 8: the pixels whose luma a setting
// changes in a scene.
using ChangedPixels = std::vector<uint8_t>;
int32_t changedBytesPerRow(int32_t width);

class ContractFloor {
 public:
  // The vector set the floor runs: "avx512", "avx2" or "sse2".
  static const char* vectorSet();

  // The first dispatch reads every row of the frame and writes its row of
  // both planes (the luma plane with ordinary stores, since the second
  // dispatch reads it back, the row-sum plane past the caches), rows in the
  // horizontal pass's bands. The second reads the luma plane in the
  // vertical pass's column bands, row by row down each band, and writes
  // those columns' luma words: all of them, or with changed, only the
  // changed pixels' (a set without word stores writes the groups of its
  // width that hold one). Leaves the frame as it was. Both planes are
  // planePitch floats a row, 16-byte aligned and at the same offset within
  // a 64-byte line: the vector loops start at the luma plane's first line
  // boundary, and the streamed row-sum stores need theirs there too.
  static void run(runner::ThreadPool& pool, runner::FrameBuffer& frame, float* lumaPlane, float* rowSumPlane,
                  const ChangedPixels* changed = nullptr);
};

}  // namespace korvex::bench
