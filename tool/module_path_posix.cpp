#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "tool/module_path.h"

namespace korvex::tool {

std::string defaultModulePath() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "korvex.auf";
  const std::string self(path, static_cast<size_t>(length));
  const size_t slash = self.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : self.substr(0, slash);
  const std::string beside = folder + "/korvex.auf";
  // Installed, the tool is in bin/ and the module in lib/korvex/ (scripts/install).
  const std::string installed = folder + "/../lib/korvex/korvex.auf";
  char resolved[PATH_MAX];
  if (access(beside.c_str(), F_OK) != 0 && realpath(installed.c_str(), resolved) != nullptr) return resolved;
  return beside;
}

bool moduleFileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

}  // namespace korvex::tool
