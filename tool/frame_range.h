// --frames FIRST:COUNT: a part of a YUV4MPEG2 stream, written as a stream of
// its own with the input's header, so that a long clip can be sharpened in
// parts on many machines and the parts joined into the whole run's bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tool/option_reader.h"
#include "tool/y4m_format.h"

namespace korvex::tool {

struct FrameRange {
  int64_t first = 0;             // counted from 0
  std::optional<int64_t> count;  // absent: to the end of the stream
};

// "FIRST:COUNT" or "FIRST:"; anything else is a usage error that says what
// is wrong with it.
FrameRange parseFrameRange(const std::string& text, const UsageError& usage);
// As the command line writes it: "--frames 10:5".
std::string frameRangeOption(const FrameRange& range);

// Passes by the frames before the range without reading them where the input
// is a file, and ends the reader's stream after the range. Returns how many
// frames it passed by: fewer than range.first when the stream ends first,
// and the part then holds the stream header alone, which joins as no frames.
int64_t enterFrameRange(Y4mReader& reader, const FrameRange& range);

// The frames a run with the range writes of a stream of `frames` frames.
int64_t framesInRange(int64_t frames, const FrameRange& range);

}  // namespace korvex::tool
