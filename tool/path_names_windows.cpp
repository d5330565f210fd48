#include "tool/path_names.h"

namespace korvex::tool {

size_t fileNameStart(const std::string& path) {
  const size_t separator = path.find_last_of("\\/:");
  return separator == std::string::npos ? 0 : separator + 1;
}

}  // namespace korvex::tool
