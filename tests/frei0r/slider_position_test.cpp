// The mapping between frei0r's [0, 1] and a slider's integers, on sliders
// of the module's shape and on odd ones.
#include "frei0r/slider_position.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvex::frei0r {
namespace {

const hostlib::Slider kSliders[] = {
    {"", 25, 1, 500}, {"", 10, 1, 20}, {"", 50, 0, 500}, {"", 0, -7, 3}, {"", 4, 4, 4},
};

TEST(SliderPositionTest, EverySettingComesBackFromItsPosition) {
  for (const hostlib::Slider& slider : kSliders)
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
      // Positions that are exact binary fractions, so that the halves are exact.
      {0, 0.0, 1},         {0, 1.0, 500},
      {0, 0.5, 251},       {1, 0.5, 11},
      {1, 0.5 - 1e-9, 10}, {2, 0.25, 125},
      {2, 0.0009, 0},      {3, 0.25, -5},
      {3, 0.75, 1},        {3, 0.5, -2},
      {0, -1.0, 1},        {0, 2.0, 500},
      {4, 0.5, 4},         {0, -std::numeric_limits<double>::infinity(), 1},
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
