// Running frei0r hosts and the korvex tool side by side on the same pictures,
// and reading back what they wrote.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/frei0r/plugin_api.h"
#include "tests/tool/tool_runner.h"

namespace korvex::frei0r_testing {

// A host's or the tool's run, with its status and what it said on failure.
::testing::AssertionResult succeeded(const tool_testing::RunResult& result, const std::string& what);

// An 8-bit RGBA PNG as the plug-in sees it.
::testing::AssertionResult readPicture(const std::string& path, RgbaPicture& picture);

// stem_01.png, stem_02.png, ...: the names ffmpeg and melt give numbered frames.
std::string frameName(const std::string& stem, int frame);

// The tool on one picture, as a user runs it, inside the scratch folder.
::testing::AssertionResult sharpenWithTool(const tool_testing::ScratchDirectory& scratch,
                                           const std::vector<std::string>& options, const std::string& input,
                                           const std::string& output);

}  // namespace korvex::frei0r_testing
