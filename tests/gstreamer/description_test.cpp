// gst-inspect-1.0 korvex: the element describes itself, its properties
// taken from the sliders' descriptor.
#include <gtest/gtest.h>

#include <string>

#include "host/sliders.h"
#include "tests/gstreamer/gst_sandbox.h"

namespace korvex::gstreamer_testing {
namespace {

TEST(Inspect, ThePropertiesAreTheSlidersWithTheirBoundsAndDefaults) {
  tool_testing::ScratchDirectory scratch;
  const tool_testing::RunResult run =
      tool_testing::runShell(sandboxEnvironment() + "gst-inspect-1.0 korvex", scratch.path());
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::string text(run.out.begin(), run.out.end());
  for (const SliderDescriptor& slider : kSliders) {
    SCOPED_TRACE(slider.option);
    const size_t at = text.find(std::string("  ") + slider.option + " ");
    ASSERT_NE(at, std::string::npos) << text;
    // The name and blurb, the flags, and the type with its range and default.
    size_t end = at;
    for (int line = 0; line < 3 && end != std::string::npos; ++line) end = text.find('\n', end + 1);
    const std::string entry = text.substr(at, end - at);
    EXPECT_NE(entry.find(slider.meaning), std::string::npos) << entry;
    EXPECT_NE(entry.find("controllable"), std::string::npos) << entry;
    EXPECT_NE(entry.find("Range: " + std::to_string(slider.minimum) + " - " + std::to_string(slider.maximum) +
                         " Default: " + std::to_string(slider.defaultValue)),
              std::string::npos)
        << entry;
  }
}

}  // namespace
}  // namespace korvex::gstreamer_testing
