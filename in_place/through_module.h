// The one way a picture's luma goes through the module, for every host of
// it: the samples to the module's scale in the host's frame, ProcessFrame,
// and the module's change carried back onto the samples.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "picture/luma_transfer.h"
#include "runner/filter_host.h"
#include "runner/frame_buffer.h"

namespace korvex::in_place {

// With the settings the host last updated, in frame (of the grid's size) on
// the host's pool. Returns how many pixels changed, or nothing when the
// module failed the frame; the grid is then as it was.
std::optional<uint64_t> sharpenThroughModule(runner::FilterHost& host, runner::FrameBuffer& frame,
                                             const picture::SampleGrid& grid);

// frame, made anew (every record zeroed: the module touches only luma) when
// it has another size or none, and reused while the size holds.
runner::FrameBuffer& frameOfSize(std::unique_ptr<runner::FrameBuffer>& frame, int32_t width, int32_t height);

}  // namespace korvex::in_place
