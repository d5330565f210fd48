// Where the module sits by default: korvex.auf beside this program, or, for
// an installed tool, in lib/korvex/ beside its bin/. The platform part
// (module_path_<system>.cpp) finds this program's own file.
#pragma once

#include <string>

namespace korvex::tool {

std::string defaultModulePath();

}  // namespace korvex::tool
