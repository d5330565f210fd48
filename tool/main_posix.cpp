// korvex: sharpens YUV4MPEG2 streams and PNG pictures through the korvex
// filter module, loaded and driven as a host application does.
#include <string>
#include <vector>

#include "tool/run_tool.h"

int main(int argc, char** argv) {
  return korvex::tool::runTool(std::vector<std::string>(argv + 1, argv + argc));
}
