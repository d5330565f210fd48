// Whether a file already at an output's name is this input's output at
// these settings, whole. Outputs record their settings and a digest of
// their input (output_record.h) and are published whole, by a rename; a run
// over many files that was stopped and run again takes such a file as done.
// Any other file there is left alone unless -y replaces it.
#pragma once

#include <optional>
#include <string>

#include "tool/frame_range.h"
#include "tool/module_filter.h"

namespace korvex::tool {

enum class OutputState {
  kMissing,   // nothing there, or nothing this check can judge: the run decides
  kFinished,  // the input's output at these settings, every frame of it there
  kOther,     // something else: why says what
};

struct OutputCheck {
  OutputState state = OutputState::kMissing;
  std::string why;  // for kOther: "it records other settings (amount:60,...)"
};

// A finished output is a YUV4MPEG2 stream with the input's stream header,
// the record of this input at these settings, and all the frames the run
// writes (those of `frames`, when given), each whole, and nothing after
// them; or a PNG picture that decodes to its end and carries that record.
OutputCheck checkOutput(const std::string& input, const std::string& output, const SliderValues& settings,
                        const std::optional<FrameRange>& frames);

}  // namespace korvex::tool
