#include "frei0r/slider_position.h"

#include <algorithm>
#include <cmath>

namespace korvex::frei0r {

int32_t settingAt(double position, const hostlib::Slider& slider) {
  const double clamped = std::clamp(position, 0.0, 1.0);
  const double span = static_cast<double>(slider.maximum) - slider.minimum;
  // lround rounds halves away from zero, whatever the rounding mode.
  return static_cast<int32_t>(std::lround(slider.minimum + clamped * span));
}

double positionOf(int32_t setting, const hostlib::Slider& slider) {
  const double span = static_cast<double>(slider.maximum) - slider.minimum;
  if (span <= 0) return 0.0;
  return std::clamp((static_cast<double>(setting) - slider.minimum) / span, 0.0, 1.0);
}

double acceptedPosition(double requested, double held) {
  if (std::isnan(requested)) return held;
  return std::clamp(requested, 0.0, 1.0);
}

}  // namespace korvex::frei0r
