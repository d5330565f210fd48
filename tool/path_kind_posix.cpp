#include <sys/stat.h>

#include "tool/path_kind.h"

namespace korvex::tool {

PathKind pathKind(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return PathKind::kMissing;
  return S_ISDIR(info.st_mode) ? PathKind::kFolder : PathKind::kOther;
}

}  // namespace korvex::tool
