// What --info shows: the module's display name, information string and
// sliders, its Shift-JIS strings decoded to UTF-8.
#pragma once

#include <string>

#include "runner/filter_host.h"

namespace korvex::tool {

std::string describeModule(const runner::FilterHost& host, const std::string& path);

}  // namespace korvex::tool
