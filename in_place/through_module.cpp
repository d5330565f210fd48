#include "in_place/through_module.h"

#include <cstring>

namespace korvex::in_place {

std::optional<uint64_t> sharpenThroughModule(runner::FilterHost& host, runner::FrameBuffer& frame,
                                             const picture::SampleGrid& grid) {
  picture::lumaToModule(grid, frame, &host.pool());
  if (host.processFrame(frame) == 0) return std::nullopt;
  return picture::lumaFromModule(grid, frame, &host.pool());
}

runner::FrameBuffer& frameOfSize(std::unique_ptr<runner::FrameBuffer>& frame, int32_t width, int32_t height) {
  if (!frame || frame->width() != width || frame->height() != height) {
    frame.reset();  // the old frame goes before the new one comes
    frame = std::make_unique<runner::FrameBuffer>(runner::FrameLayout{width, height});
    std::memset(static_cast<void*>(frame->pixels()), 0, frame->pixelCount() * sizeof(PixelRecord));
  }
  return *frame;
}

}  // namespace korvex::in_place
