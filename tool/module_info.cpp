#include "tool/module_info.h"

#include <cstdio>

#include "runner/shift_jis.h"
#include "tool/module_filter.h"

namespace korvex::tool {

std::string describeModule(const runner::FilterHost& host, const std::string& path) {
  std::string text = "Module:       " + path + "\n";
  // The module's own name is not korvex; say whose name it is where a user
  // first meets it.
  text += "Name:         " + runner::shiftJisToUtf8(host.name()) +
          " (the module's own name, under which hosts of .auf modules list it)\n";
  text += "Information:  " + runner::shiftJisToUtf8(host.information()) + "\n";
  text += "Sliders:\n";
  for (int i = 0; i < kSliderCount; ++i) {
    const runner::Slider& s = host.sliders()[i];
    char row[160];
    std::snprintf(row, sizeof row, "  %-12s default %3d, from %d to %d  ", sliderOption(i).c_str(),
                  s.defaultValue, s.minimum, s.maximum);
    text += row + runner::shiftJisToUtf8(s.label) + "\n";
  }
  return text;
}

}  // namespace korvex::tool
