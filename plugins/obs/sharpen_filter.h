// The korvex filter as OBS Studio sees it: a filter for asynchronous sources
// (cameras, capture cards, media), which sharpens each frame in place in the
// call that hands it over, with the three sliders as its properties.
#pragma once

#include <obs-module.h>

namespace korvex::obs {

// The source type obs_module_load registers.
const obs_source_info& sharpenFilterInfo();

}  // namespace korvex::obs
