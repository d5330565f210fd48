// Whether a file already at an output's name is a finished output of its
// input. Outputs are published whole, by a rename, so a run over many files
// that was stopped and run again takes such a file as done; any other file
// there is left alone unless -y replaces it.
#pragma once

#include <string>

namespace korvex::tool {

enum class OutputState {
  kMissing,   // nothing there, or nothing this check can judge: the run decides
  kFinished,  // starts as a sharpened copy of the input does
  kOther,     // something else
};

// A finished output has its input's format and, for a YUV4MPEG2 stream, the
// same stream header byte for byte; for a PNG picture, the same size, depth
// and colour type. What it cannot tell apart is an output of the same input
// made with other settings.
OutputState outputState(const std::string& input, const std::string& output);

}  // namespace korvex::tool
