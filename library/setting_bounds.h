// A value for a setting, from whatever a host or a user gave, as the filter
// takes it: within the slider's bounds and a whole number.
#pragma once

#include <cstdint>

namespace korvex::library {

// The value rounded (halves away from zero) and clamped to the setting's
// bounds; a NaN gives the default. *how, if given, gets the KORVEX_ flags of
// what was done.
int32_t boundedSetting(int setting, double value, unsigned* how);

}  // namespace korvex::library
