#include "tests/gstreamer/expected_frames.h"

namespace korvex::gstreamer_testing {

Settings defaultSettings() {
  Settings settings;
  for (int i = 0; i < kSliderCount; ++i) settings[i] = kSliders[i].defaultValue;
  return settings;
}

Settings randomSettings(testing::SeededRandom& random) {
  Settings settings;
  for (int i = 0; i < kSliderCount; ++i) {
    // A bound one time in four: where clamps and edge cases live.
    const int32_t pick = random.uniform(0, 7);
    settings[i] = pick == 0   ? kSliders[i].minimum
                  : pick == 1 ? kSliders[i].maximum
                              : random.uniform(kSliders[i].minimum, kSliders[i].maximum);
  }
  return settings;
}

std::string properties(const Settings& settings) {
  std::string text;
  for (int i = 0; i < kSliderCount; ++i)
    text += std::string(i > 0 ? " " : "") + kSliders[i].option + "=" + std::to_string(settings[i]);
  return text;
}

std::vector<tool_testing::Plane> toolLuma(const tool_testing::ScratchDirectory& scratch,
                                          const std::vector<tool_testing::Plane>& frames, int depth,
                                          bool interlaced, const Settings& settings) {
  tool_testing::Y4mClip clip;
  clip.depth = depth;
  clip.header = "YUV4MPEG2 W" + std::to_string(frames.at(0).width) + " H" +
                std::to_string(frames.at(0).height) + " F25:1 A1:1 I" + (interlaced ? "t" : "p") + " Cmono" +
                (depth > 8 ? std::to_string(depth) : "");
  for (const tool_testing::Plane& frame : frames) {
    clip.frameHeaders.push_back("FRAME");
    clip.frames.push_back({frame});
  }
  tool_testing::writeFile(scratch.file("luma.y4m"), tool_testing::encodeY4m(clip));
  std::vector<std::string> arguments = {"-q", "-y"};
  for (int i = 0; i < kSliderCount; ++i) {
    arguments.push_back(std::string("--") + kSliders[i].option);
    arguments.push_back(std::to_string(settings[i]));
  }
  arguments.push_back("luma.y4m");
  arguments.push_back("sharpened.y4m");
  const tool_testing::RunResult run = tool_testing::runKorvex(arguments, {}, scratch.path());
  if (run.exitStatus != 0) {
    ADD_FAILURE() << "korvex failed with status " << run.exitStatus << ": " << run.err;
    return {};
  }
  std::vector<tool_testing::Plane> luma;
  for (const auto& frame :
       tool_testing::decodeY4m(tool_testing::readFile(scratch.file("sharpened.y4m")), clip).frames)
    luma.push_back(frame.at(0));
  return luma;
}

}  // namespace korvex::gstreamer_testing
