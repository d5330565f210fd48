// One input file sharpened into one output: the format told from the
// input's first bytes, the output written in the same format.
#pragma once

#include <optional>
#include <string>

#include "tool/frame_range.h"
#include "tool/module_filter.h"
#include "tool/progress.h"

namespace korvex::tool {

struct FileJob {
  std::string input;       // a path, or - for standard input
  std::string output;      // a path, or - for standard output
  bool quiet = false;      // no progress bar, no summary, no warnings
  bool overwrite = false;  // an existing output file may be replaced
  // The frames of a YUV4MPEG2 input to write; absent: all.
  std::optional<FrameRange> frames;
  // A run over many files: their one progress bar, and no summary of each.
  Progress* batchProgress = nullptr;
};

// Throws ToolError for any fault, whose message says what became of the
// output. A failed run never writes the output file: one that existed is
// left as it was. A YUV4MPEG2 stream whose input fails after whole frames
// keeps them beside it, under a name that says so (out.partial.y4m), where
// no file has that name; on standard output they are written as they come.
void sharpenFile(ModuleFilter& filter, const FileJob& job);

}  // namespace korvex::tool
