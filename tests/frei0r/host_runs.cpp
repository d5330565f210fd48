#include "tests/frei0r/host_runs.h"

#include <cstdio>

#include "tests/tool/media_fixtures.h"

namespace korvex::frei0r_testing {

::testing::AssertionResult succeeded(const tool_testing::RunResult& result, const std::string& what) {
  if (result.exitStatus == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << what << " failed with status " << result.exitStatus << " (signal "
                                       << result.signal << "): " << result.err;
}

::testing::AssertionResult readPicture(const std::string& path, RgbaPicture& picture) {
  if (!tool_testing::fileExists(path)) return ::testing::AssertionFailure() << path << " was not written";
  const tool_testing::PngPicture png = tool_testing::decodePng(tool_testing::readFile(path));
  if (png.depth != 8 || png.channels.size() != 4)
    return ::testing::AssertionFailure() << path << " is not 8-bit RGBA: " << png.channels.size()
                                         << " channels of " << png.depth << " bits";
  picture =
      RgbaPicture{png.width, png.height, std::vector<uint32_t>(static_cast<size_t>(png.width) * png.height)};
  uint8_t* bytes = picture.bytes();
  for (int32_t y = 0; y < png.height; ++y)
    for (int32_t x = 0; x < png.width; ++x)
      for (int c = 0; c < 4; ++c)
        bytes[(static_cast<size_t>(y) * png.width + x) * 4 + c] =
            static_cast<uint8_t>(png.channels[c].at(x, y));
  return ::testing::AssertionSuccess();
}

std::string frameName(const std::string& stem, int frame) {
  char name[64];
  std::snprintf(name, sizeof name, "%s_%02d.png", stem.c_str(), frame);
  return name;
}

::testing::AssertionResult sharpenWithTool(const tool_testing::ScratchDirectory& scratch,
                                           const std::vector<std::string>& options, const std::string& input,
                                           const std::string& output) {
  std::vector<std::string> arguments = {"-q"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.push_back(input);
  arguments.push_back(output);
  return succeeded(tool_testing::runKorvex(arguments, {}, scratch.path()), "korvex " + input);
}

}  // namespace korvex::frei0r_testing
