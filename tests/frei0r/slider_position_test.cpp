// The mapping between frei0r's [0, 1] and a slider's integers, laid from 0
// over the maximum, on sliders of the module's shape and on odd ones.
#include "plugins/frei0r/slider_position.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvex::frei0r {
namespace {

const runner::Slider kSliders[] = {
    {"", 25, 1, 500}, {"", 10, 1, 20}, {"", 50, 0, 500}, {"", 2, 1, 5}, {"", 4, 4, 4},
};

TEST(SliderPositionTest, EverySettingComesBackFromItsPosition) {
  for (const runner::Slider& slider : kSliders)
    for (int32_t setting = slider.minimum; setting <= slider.maximum; ++setting) {
      const double position = positionOf(setting, slider);
      ASSERT_GE(position, 0.0);
      ASSERT_LE(position, 1.0);
      ASSERT_EQ(settingAt(position, slider), setting)
          << "slider " << slider.minimum << " to " << slider.maximum << ", position " << position;
    }
}

TEST(SliderPositionTest, RoundsHalvesAwayFromZeroAndClamps) {
  struct Case {
    int slider;
    double position;
    int32_t setting;
  };
  const Case cases[] = {
      {0, 0.0, 1},
      {0, 1.0, 500},
      {0, 0.5, 250},
      {0, 0.12, 60},
      {1, 0.2, 4},
      {2, 0.04, 20},
      // Below the minimum: 0.45 rounds to 0, raised to 1.
      {0, 0.0009, 1},
      {2, 0.0009, 0},
      {4, 0.5, 4},
      // 0.5 × 5 = 2.5 rounds away from zero, not to even; 0.525 × 20 = 10.5,
      // on either side.
      {3, 0.5, 3},
      {1, 0.525 - 1e-9, 10},
      {1, 0.525 + 1e-9, 11},
      {0, -1.0, 1},
      {0, 2.0, 500},
      {0, -std::numeric_limits<double>::infinity(), 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(settingAt(c.position, kSliders[c.slider]), c.setting)
        << "slider " << c.slider << ", position " << c.position;
}

TEST(SliderPositionTest, AHostsValueIsClampedAndNanKeepsWhatWasHeld) {
  EXPECT_EQ(acceptedPosition(0.25, 0.5), 0.25);
  EXPECT_EQ(acceptedPosition(-3.0, 0.5), 0.0);
  EXPECT_EQ(acceptedPosition(3.0, 0.5), 1.0);
  EXPECT_EQ(acceptedPosition(std::numeric_limits<double>::infinity(), 0.5), 1.0);
  EXPECT_EQ(acceptedPosition(std::numeric_limits<double>::quiet_NaN(), 0.5), 0.5);
  EXPECT_EQ(acceptedPosition(-std::numeric_limits<double>::quiet_NaN(), 0.125), 0.125);
}

}  // namespace
}  // namespace korvex::frei0r
