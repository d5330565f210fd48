#include "plugins/frei0r/slider_position.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace korvex::frei0r {

int32_t settingAt(double position, const runner::Slider& slider) {
  const double clamped = std::clamp(position, 0.0, 1.0);
  // lround rounds halves away from zero, whatever the rounding mode.
  const long rounded = std::lround(clamped * slider.maximum);
  return static_cast<int32_t>(std::clamp<long>(rounded, slider.minimum, slider.maximum));
}

double positionOf(int32_t setting, const runner::Slider& slider) {
  if (slider.maximum <= 0) return 0.0;
  return std::clamp(static_cast<double>(setting) / slider.maximum, 0.0, 1.0);
}

double acceptedPosition(double requested, double held) {
  if (std::isnan(requested)) return held;
  return std::clamp(requested, 0.0, 1.0);
}

std::string positionText(double position) {
  char text[32];
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, position);
    if (std::strtod(text, nullptr) == position) break;
  }
  return text;
}

}  // namespace korvex::frei0r
