// What the plug-in tells a frei0r host about itself: the module's table as
// the shared module describes it, in frei0r's terms.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "runner/filter_host.h"

namespace korvex::frei0r {

struct Frei0rDescription {
  bool usable = false;  // false: the module could not be attached; error says why
  std::string error;
  std::string explanation;  // the module's display name and information string
  std::vector<runner::Slider> sliders;
  std::array<std::string, kSliderCount> parameterNames;
  std::array<std::string, kSliderCount> parameterExplanations;
};

// Made once, on first use, and kept for the life of the process: hosts hold
// on to the strings it hands out.
const Frei0rDescription& frei0rDescription();

}  // namespace korvex::frei0r
