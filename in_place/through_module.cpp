#include "in_place/through_module.h"

namespace korvex::in_place {

std::optional<uint64_t> sharpenThroughModule(runner::FilterHost& host, runner::FrameBuffer& frame,
                                             const picture::SampleGrid& grid) {
  picture::lumaToModule(grid, frame, &host.pool());
  if (host.processFrame(frame) == 0) return std::nullopt;
  return picture::lumaFromModule(grid, frame, &host.pool());
}

}  // namespace korvex::in_place
