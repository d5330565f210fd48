// The module's three sliders, each fact about them written once. The table
// hands the host the bounds, defaults and labels; the engine clamps range to
// its bounds; the tool, the frei0r plug-in, the tuning page and the editors'
// description files take their names, meanings and units from here.
#pragma once

#include <cstdint>

extern "C" {
// The order of the table's sliders and of the host's settings.
enum SliderIndex { kAmount = 0, kRange = 1, kThreshold = 2, kSliderCount = 3 };
}

namespace korvex {

struct SliderDescriptor {
  const char* option;   // on command lines and as a frei0r parameter: "amount"
  const char* name;     // shown in editors: "Amount"
  const char* meaning;  // what it does, a lower-case phrase
  const char* unit;     // of its values, a phrase that follows the meaning: "in percent"
  const char* suffix;   // after a value in an editor's field: "%", or none
  int32_t minimum;
  int32_t maximum;
  int32_t defaultValue;
  const char* label;  // the table's label, Shift-JIS
};

// Shift-JIS labels: "適応量" (amount), "範囲" (range), "閾値" (threshold).
inline constexpr SliderDescriptor kSliders[kSliderCount] = {
    {"amount", "Amount", "how strongly edges are sharpened", "in percent", "%", 1, 500, 25,
     "\x93\x4B\x89\x9E\x97\xCA"},
    {"range", "Range", "radius of the box blur that edges are measured against", "in pixels", "px", 1, 20, 10,
     "\x94\xCD\x88\xCD"},
    {"threshold", "Threshold", "half the largest difference from the blur that is left alone",
     "on a 12-bit luma scale", "", 0, 500, 50, "\xE8\x87\x92\x6C"},
};

}  // namespace korvex
