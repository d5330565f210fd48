// What the element must give, from korvex's other hosts: Y as the korvex
// tool gives it from a Y4M of the same samples at the same depth.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/sliders.h"
#include "tests/test_support.h"
#include "tests/tool/media_fixtures.h"

namespace korvex::gstreamer_testing {

using Settings = std::array<int32_t, kSliderCount>;

Settings defaultSettings();
// Anywhere within the sliders' bounds, the bounds themselves included.
Settings randomSettings(testing::SeededRandom& random);
// "amount=137 range=4 threshold=0": the element's properties, as
// gst-launch-1.0 takes them.
std::string properties(const Settings& settings);

// The luma of each frame through the tool, in the scratch folder; the
// frames of an interlaced clip as two fields each. Fails the test and
// returns nothing when the tool fails.
std::vector<tool_testing::Plane> toolLuma(const tool_testing::ScratchDirectory& scratch,
                                          const std::vector<tool_testing::Plane>& frames, int depth,
                                          bool interlaced, const Settings& settings);

}  // namespace korvex::gstreamer_testing
