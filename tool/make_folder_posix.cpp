#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "tool/make_folder.h"
#include "tool/path_kind.h"
#include "tool/tool_error.h"

namespace korvex::tool {

void makeFolders(const std::string& path) {
  // Each level in turn from the top; one that exists is passed over.
  for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string level = path.substr(0, end);
    if (!level.empty() && pathKind(level) != PathKind::kFolder && mkdir(level.c_str(), 0777) != 0 &&
        errno != EEXIST)
      throw ToolError(kExitInput, level + ": cannot make the folder: " + std::strerror(errno));
    if (end == std::string::npos) return;
  }
}

}  // namespace korvex::tool
