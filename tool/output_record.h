// What korvex records in each output it sharpens, and reads back to tell a
// finished output from anything else at its name: the settings it ran at
// and a digest of the input it read. YUV4MPEG2 streams carry it as an X
// parameter of their first frame's header, PNG pictures as a tEXt chunk;
// ffmpeg and image viewers pass over both.
//
// Not in the stream header: ffmpeg reads at most 95 bytes of it, and its
// own headers take most of them. Not in every frame: ffmpeg counts a frame's
// time from where it starts, as if every header were a bare FRAME; bytes
// added to one frame move all that follow by the same amount, less than a
// frame, and their times stay as they were. And not in a part that --frames
// starts after frame 0: its first frame is another's middle once the parts
// are joined, which must give the whole run's bytes.
#pragma once

#include <optional>
#include <string>

#include "tool/module_filter.h"
#include "tool/y4m_format.h"

namespace korvex::tool {

// "amount:25,range:10,threshold:50,input:0123456789abcdef".
std::string outputRecord(const SliderValues& settings, const std::string& inputDigest);

// The keyword of the PNG text chunk.
constexpr char kPngRecordKeyword[] = "korvex";

// The frame header with this record as its last parameter, in place of any
// the input carried from an earlier run; as it was, without one, where the
// record would take it past the 79 bytes ffmpeg reads of a frame header
// (then with no record at all).
std::string y4mFrameHeaderWithRecord(const std::string& header, const std::string& record);
// The record a header line carries, if any.
std::optional<std::string> y4mRecordOf(const std::string& header);
// The header line with no record: the input's own parameters.
std::string y4mHeaderWithoutRecord(const std::string& header);

// The digest of a stream from its header and its first frame as read, with
// the frame's own header: what a whole run and a part from frame 0 share,
// and a pipe gives as a file does.
std::string y4mInputDigest(const std::string& streamHeader, const Y4mFrame& firstFrame);

}  // namespace korvex::tool
