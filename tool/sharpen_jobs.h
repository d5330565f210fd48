// The sharpening of each input format, from a reader to an output stream.
#pragma once

#include <optional>

#include "tool/framed_picture.h"
#include "tool/module_filter.h"
#include "tool/output_stream.h"
#include "tool/png_image.h"
#include "tool/progress.h"
#include "tool/tool_error.h"
#include "tool/y4m_format.h"

namespace korvex::tool {

// Writes the stream header and every frame, each sharpened, as it is read:
// the next frame is read and the previous one written while one is
// sharpened, with no more than a few frames held at a time.
// A fault of the input (a malformed frame header, a frame cut short) ends
// the stream and is returned: the whole frames before it have been written.
// Faults of the output or the module are thrown.
// kCallingThread reads, sharpens and writes each frame in turn on the
// calling thread, with the same output and faults: for callers that run many
// tiny streams, such as the fuzz target, where starting threads per stream
// costs more than the frames.
enum class StreamStages { kOverlapped, kCallingThread };
// recordedSettings: the settings the first frame's header records, with
// the input it was read from (output_record.h); none without.
std::optional<ToolError> sharpenY4mStream(ModuleFilter& filter, Y4mReader& reader, OutputStream& out,
                                          Progress& progress, StreamStages stages = StreamStages::kOverlapped,
                                          const SliderValues* recordedSettings = nullptr);

// Sharpens the picture in place: gray as luma, R'G'B' through its luma.
void sharpenPicture(ModuleFilter& filter, PngImage& image, Progress& progress);

// Sharpens a read picture and writes it out: row by row from the frame it
// was read into, or whole from its pixels. The colour key holds either way.
void sharpenPng(ModuleFilter& filter, PngImage& image, FramedPicture& framed, OutputStream& out,
                Progress& progress, PngWriteReport* report = nullptr);

}  // namespace korvex::tool
