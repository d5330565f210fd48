#include "plugins/frei0r/frei0r_description.h"

#include <cstdio>

#include "in_place/module_description.h"
#include "plugins/frei0r/slider_position.h"

namespace korvex::frei0r {
namespace {

std::string formatPosition(double position) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", position);
  return text;
}

std::string parameterExplanation(int index, const runner::Slider& slider) {
  const std::string floor = slider.minimum > 0 ? ", at least " + std::to_string(slider.minimum) : "";
  return std::string(kSliders[index].meaning) + ", " + kSliders[index].unit + ": 0 to 1 gives " +
         std::to_string(slider.minimum) + " to " + std::to_string(slider.maximum) + " (p*" +
         std::to_string(slider.maximum) + ", rounded" + floor + "); default " +
         std::to_string(slider.defaultValue) + " at " +
         formatPosition(positionOf(slider.defaultValue, slider));
}

Frei0rDescription describe() {
  const in_place::Description& module = in_place::moduleDescription();
  Frei0rDescription description;
  description.usable = module.usable;
  description.error = module.error;
  if (!module.usable) return description;
  description.sliders = module.sliders;
  description.explanation = module.name + ": " + module.information +
                            ". Sharpens the picture's BT.601 luma by unsharp masking with a box blur; the "
                            "luma's change goes to R, G and B alike, alpha is untouched. MIT licence.";
  for (int i = 0; i < kSliderCount; ++i) {
    description.parameterNames[i] = kSliders[i].option;
    description.parameterExplanations[i] = parameterExplanation(i, description.sliders[i]);
  }
  return description;
}

}  // namespace

const Frei0rDescription& frei0rDescription() {
  static const Frei0rDescription description = describe();
  return description;
}

}  // namespace korvex::frei0r
