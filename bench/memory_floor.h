// The least an in-place luma filter can cost, in two measures. The plain
// floor: every row of the frame read and its luma words written back, rows
// split in bands over a pool as the module's passes are. The contract floor:
// the memory traffic that the module's two passes cannot avoid, with no
// arithmetic, as two dispatches on the same pool.
#pragma once

#include "hostlib/frame_buffer.h"
#include "hostlib/thread_pool.h"

namespace korvex::bench {

// Leaves the frame as it was.
void touchFrame(hostlib::ThreadPool& pool, hostlib::FrameBuffer& frame);

// The first dispatch reads every row of the frame and writes its row of both
// planes (the luma plane with ordinary stores, since the second dispatch
// reads it back, the row-sum plane past the caches), rows in the horizontal
// pass's bands. The second reads the luma plane in the vertical pass's
// column bands, row by row down each band, and writes those columns' luma
// words. Leaves the frame as it was; both planes are planePitch floats a row
// and 16-byte aligned.
void touchContract(hostlib::ThreadPool& pool, hostlib::FrameBuffer& frame, float* lumaPlane,
                   float* rowSumPlane);

}  // namespace korvex::bench
