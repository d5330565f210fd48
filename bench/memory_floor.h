// The least an in-place luma filter can cost: every row of the frame read
// and its luma words written back, rows split in bands over a pool as the
// module's passes are. contract_floor.h has the floor of the two passes.
#pragma once

#include "runner/frame_buffer.h"
#include "runner/thread_pool.h"

namespace korvex::bench {

// Leaves the frame as it was.
void touchFrame(runner::ThreadPool& pool, runner::FrameBuffer& frame);

}  // namespace korvex::bench
