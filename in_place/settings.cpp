#include "in_place/settings.h"

#include "korvex/korvex.h"
#include "library/setting_bounds.h"

namespace korvex::in_place {

Settings defaultSettings() {
  Settings settings{};
  for (int i = 0; i < kSliderCount; ++i) settings[i] = kSliders[i].defaultValue;
  return settings;
}

bool Bounded::notANumber() const { return (how & KORVEX_NOT_A_NUMBER) != 0; }
bool Bounded::changed() const { return (how & (KORVEX_NOT_A_NUMBER | KORVEX_RAISED | KORVEX_LOWERED)) != 0; }

Bounded boundedSetting(int slider, double value) {
  Bounded bounded{};
  bounded.value = library::boundedSetting(slider, value, &bounded.how);
  return bounded;
}

std::string boundedNotice(int slider, const std::string& given, const Bounded& bounded) {
  const SliderDescriptor& s = kSliders[slider];
  const std::string taken = std::to_string(bounded.value);
  const std::string name = std::string(s.option) + "=" + given;
  if (bounded.notANumber()) return name + " is not a number: the default " + taken + " is taken";
  if ((bounded.how & KORVEX_RAISED) != 0)
    return name + " is below its minimum: " + taken + " is taken (" + s.option + " goes from " +
           std::to_string(s.minimum) + " to " + std::to_string(s.maximum) + ")";
  if ((bounded.how & KORVEX_LOWERED) != 0)
    return name + " is above its maximum: " + taken + " is taken (" + s.option + " goes from " +
           std::to_string(s.minimum) + " to " + std::to_string(s.maximum) + ")";
  return {};
}

}  // namespace korvex::in_place
