// One input file sharpened into one output: the format told from the
// input's first bytes, the output written in the same format.
#pragma once

#include <string>

#include "tool/module_filter.h"

namespace korvex::tool {

struct FileJob {
  std::string input;       // a path, or - for standard input
  std::string output;      // a path, or - for standard output
  bool quiet = false;      // no progress bar, no summary, no warnings
  bool overwrite = false;  // an existing output file may be replaced
};

// Throws ToolError for any fault. A YUV4MPEG2 stream whose input fails
// after whole frames keeps those frames in the output before the error.
void sharpenFile(ModuleFilter& filter, const FileJob& job);

}  // namespace korvex::tool
