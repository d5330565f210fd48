// What `korvex demo` writes: its sample picture sharpened with the
// module's current settings, before and after side by side with an
// enlarged detail of each, written to korvex-demo.png in the current folder.
#pragma once

#include <string>

#include "tool/module_filter.h"
#include "tool/png_image.h"

namespace korvex::tool {

constexpr char kDemoFileName[] = "korvex-demo.png";

// The comparison picture of a sample and its sharpened copy.
PngImage composeComparison(const PngImage& before, const PngImage& after);

// Writes the demo and returns the path it was written to. An earlier demo
// is replaced only when overwrite is set.
std::string runDemo(ModuleFilter& filter, bool overwrite);

}  // namespace korvex::tool
