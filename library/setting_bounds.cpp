#include "library/setting_bounds.h"

#include <cmath>

#include "host/sliders.h"
#include "korvex/korvex.h"

namespace korvex::library {

int32_t boundedSetting(int setting, double value, unsigned* how) {
  const SliderDescriptor& slider = kSliders[setting];
  unsigned done = KORVEX_TAKEN;
  int32_t result;
  if (std::isnan(value)) {
    done = KORVEX_NOT_A_NUMBER;
    result = slider.defaultValue;
  } else if (value < slider.minimum) {
    done = KORVEX_RAISED;
    result = slider.minimum;
  } else if (value > slider.maximum) {
    done = KORVEX_LOWERED;
    result = slider.maximum;
  } else {
    result = static_cast<int32_t>(std::round(value));
    if (result != value) done = KORVEX_ROUNDED;
  }
  if (how != nullptr) *how = done;
  return result;
}

}  // namespace korvex::library
