// Wildcards in a command line's file names. On Windows the program expands
// them itself, as Windows programs do: neither cmd.exe nor PowerShell does
// (wildcards_windows.cpp). Elsewhere the shell has expanded them already.
#pragma once

#include <string>
#include <vector>

namespace korvex::tool {

// Each argument that is not an option and has * or ? in its last part
// (clips\*.y4m, photo-??.png) becomes the files it matches, in the order of
// their names; one that matches none stays as it was, for its run to name.
// * stands for any characters, ? for one, the case of letters aside.
std::vector<std::string> expandWildcards(const std::vector<std::string>& arguments);

}  // namespace korvex::tool
