#include <unistd.h>

#include <climits>

#include "tool/path_names.h"

namespace korvex::tool {

size_t fileNameStart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

std::string inFolder(const std::string& folder, const std::string& name) {
  return folder + (fileNameStart(folder + "x") == folder.size() ? "" : "/") + name;
}

std::string inCurrentFolder(const std::string& name) {
  char folder[PATH_MAX];
  if (getcwd(folder, sizeof folder) == nullptr) return name;
  const std::string path = folder;
  return path + (path.back() == '/' ? "" : "/") + name;
}

}  // namespace korvex::tool
