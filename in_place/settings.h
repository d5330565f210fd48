// The three settings as every native host takes them: in the module's units
// (amount in percent, range in pixels, threshold on the 12-bit luma scale),
// within the sliders' bounds of host/sliders.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "host/sliders.h"

namespace korvex::in_place {

// Indexed by SliderIndex.
using Settings = std::array<int32_t, kSliderCount>;

Settings defaultSettings();

// A host's value for a slider as the filter takes it, and what was done to
// it: rounded to the nearest integer (halves away from zero), clamped to the
// slider's bounds, or, for a value that is not a number, the default.
struct Bounded {
  int32_t value;
  unsigned how;  // KORVEX_TAKEN, or the KORVEX_ flags of what was done

  bool notANumber() const;
  // Beyond rounding: raised, lowered or defaulted.
  bool changed() const;
};
Bounded boundedSetting(int slider, double value);

// What a host's log says of a value that was not taken as given, naming the
// slider, the value as the host had it and the value taken; empty when it
// was taken or only rounded.
std::string boundedNotice(int slider, const std::string& given, const Bounded& bounded);

}  // namespace korvex::in_place
