// The MLT filter service korvex: a clip's own Y samples sharpened in place,
// at the clip's depth, chroma and alpha untouched.
#pragma once

extern "C" {
#include <framework/mlt_filter.h>
#include <framework/mlt_profile.h>
}

namespace korvex::mlt {

// MLT's constructor of the service; null when it cannot be made.
mlt_filter makeFilter(mlt_profile profile, mlt_service_type type, const char* id, const char* argument);

}  // namespace korvex::mlt
