// What a path names, symlinks followed: the folder that ends a command line
// of many inputs, or a file already standing at an output's name.
#pragma once

#include <string>

namespace korvex::tool {

enum class PathKind { kMissing, kFolder, kOther };

PathKind pathKind(const std::string& path);

}  // namespace korvex::tool
