#include "tool/path_names.h"

namespace korvex::tool {

size_t fileNameStart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace korvex::tool
