// The whole tool behind main(): the command line to an exit status, every
// failure reported as one line on stderr.
#pragma once

#include <string>
#include <vector>

namespace korvex::tool {

int runTool(const std::vector<std::string>& arguments);

}  // namespace korvex::tool
