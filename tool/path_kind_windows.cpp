#include <windows.h>

#include "runner/wide_text.h"
#include "tool/path_kind.h"

namespace korvex::tool {

PathKind pathKind(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(runner::wideFromUtf8(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::kMissing;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::kFolder : PathKind::kOther;
}

}  // namespace korvex::tool
