// Where the module sits by default: korvex.auf beside this program, or, for
// an installed tool, in lib/korvex/ beside its bin/. The platform part
// (module_path_<system>.cpp) finds this program's own file.
#pragma once

#include <string>

namespace korvex::tool {

std::string defaultModulePath();
// Whether a file stands at path (UTF-8), whatever the characters of its
// folders' names.
bool moduleFileExists(const std::string& path);

}  // namespace korvex::tool
