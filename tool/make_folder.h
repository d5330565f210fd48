// Folders made for the outputs of a run into a FOLDER that was named with a
// trailing separator (sharp/), which says it is a folder even before it
// exists (make_folder_<system>.cpp).
#pragma once

#include <string>

namespace korvex::tool {

// Makes the folder and any missing folders above it. Throws ToolError
// (kExitInput) naming the folder that could not be made and why.
void makeFolders(const std::string& path);

}  // namespace korvex::tool
