// The tool's conversions at their edges, where a whole-picture test rarely
// lands: samples beyond their depth, ties, clamping, undecodable labels.
#include <gtest/gtest.h>

#include "runner/shift_jis.h"
#include "picture/luma_scale.h"

namespace korvex::tool {
namespace {

using runner::shiftJisToUtf8;
using picture::ModuleScale;

TEST(ModuleScale, SamplesToTheTwelveBitScale) {
  struct Case {
    int depth;
    uint32_t sample;
    int16_t module;
  };
  for (const Case& c : {Case{8, 255, 4080}, Case{8, 0, 0}, Case{10, 1023, 4092}, Case{12, 4095, 4095},
                        Case{14, 2, 1}, Case{14, 1, 0}, Case{16, 65535, 4096}, Case{16, 8, 1}, Case{16, 7, 0},
                        // Beyond the depth: saturates instead of wrapping into negative luma.
                        Case{10, 65535, INT16_MAX}, Case{8, 4000, INT16_MAX}})
    EXPECT_EQ(ModuleScale(c.depth).toModule(c.sample), c.module) << c.depth << "-bit " << c.sample;
}

TEST(ModuleScale, ChangesBackToTheSampleDepth) {
  struct Case {
    int depth;
    uint32_t sample;
    int32_t delta;
    uint32_t result;
  };
  for (const Case& c : {
           Case{8, 100, 8, 101},
           Case{8, 100, -8, 99},  // ties away from zero, both ways
           Case{8, 100, 7, 100},
           Case{8, 100, -7, 100},  // too small to show at 8 bits
           Case{8, 250, 160, 255},
           Case{8, 3, -160, 0},  // clamped
           Case{10, 500, 6, 502},
           Case{12, 7, -9, 0},
           Case{16, 1000, 3, 1048},
           Case{16, 65530, 1, 65535},
           Case{10, 5000, 0, 5000},  // unchanged luma: byte for byte, even beyond the depth
           Case{10, 5000, -4, 1023},
       })
    EXPECT_EQ(ModuleScale(c.depth).applyDelta(c.sample, c.delta), c.result)
        << c.depth << "-bit " << c.sample << " by " << c.delta;
}

TEST(ModuleScale, GrayRgbHasTheGraysLuma) {
  for (int depth : {8, 10, 16}) {
    const ModuleScale scale(depth);
    for (uint32_t v = 0; v < (1u << depth); v += depth == 16 ? 97 : 1)
      ASSERT_EQ(scale.rgbToModule(v, v, v), scale.toModule(v)) << depth << "-bit " << v;
  }
}

TEST(ShiftJis, DecodesToUtf8AndShowsWhatItCannot) {
  EXPECT_EQ(shiftJisToUtf8("\x93\x4B\x89\x9E\x97\xCA"), "\xE9\x81\xA9\xE5\xBF\x9C\xE9\x87\x8F");
  EXPECT_EQ(shiftJisToUtf8("plain"), "plain");
  EXPECT_EQ(shiftJisToUtf8("a\x81"), "a\\x81");  // a lead byte with nothing after it
  EXPECT_EQ(shiftJisToUtf8("\xA0x"), "\\xA0x");
}

}  // namespace
}  // namespace korvex::tool
