#include "in_place/settings.h"

#include <algorithm>
#include <cmath>

namespace korvex::in_place {

Settings defaultSettings() {
  Settings settings{};
  for (int i = 0; i < kSliderCount; ++i) settings[i] = kSliders[i].defaultValue;
  return settings;
}

int32_t boundedSetting(int slider, double value, int32_t held) {
  if (std::isnan(value)) return held;
  // Clamped before rounding, so that no value is too large for an integer.
  const double bounded = std::clamp(value, static_cast<double>(kSliders[slider].minimum),
                                    static_cast<double>(kSliders[slider].maximum));
  return static_cast<int32_t>(std::round(bounded));
}

}  // namespace korvex::in_place
