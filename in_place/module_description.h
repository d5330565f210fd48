// The module as its table presents it (display name, information string,
// sliders), for hosts that describe the filter in the module's own words.
// Read once, through a host of one thread, which starts none.
#pragma once

#include <string>
#include <vector>

#include "runner/filter_host.h"

namespace korvex::in_place {

struct Description {
  bool usable = false;  // false: the module could not be attached; error says why
  std::string error;
  std::string name;         // the display name, UTF-8
  std::string information;  // the information string, UTF-8
  std::vector<runner::Slider> sliders;
};

// Made on first use and kept for the life of the process: hosts hold on to
// the strings it hands out.
const Description& moduleDescription();

}  // namespace korvex::in_place
