#include "tool/module_info.h"

#include <cstdio>

#include "hostlib/shift_jis.h"
#include "tool/module_filter.h"

namespace korvex::tool {

std::string describeModule(const hostlib::FilterHost& host, const std::string& path) {
  std::string text = "Module:       " + path + "\n";
  text += "Name:         " + hostlib::shiftJisToUtf8(host.name()) + "\n";
  text += "Information:  " + hostlib::shiftJisToUtf8(host.information()) + "\n";
  text += "Sliders:\n";
  for (int i = 0; i < kSettingCount; ++i) {
    const hostlib::Slider& s = host.sliders()[i];
    char row[160];
    std::snprintf(row, sizeof row, "  %-12s default %3d, from %d to %d  ", kSliderOptions[i], s.defaultValue,
                  s.minimum, s.maximum);
    text += row + hostlib::shiftJisToUtf8(s.label) + "\n";
  }
  return text;
}

}  // namespace korvex::tool
