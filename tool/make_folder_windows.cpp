#include <windows.h>

#include "runner/wide_text.h"
#include "tool/make_folder.h"
#include "tool/path_kind.h"
#include "tool/tool_error.h"

namespace korvex::tool {

void makeFolders(const std::string& path) {
  // Each level in turn from the top; a drive (C:) or one that exists is
  // passed over.
  for (size_t end = path.find_first_of("\\/", 1);; end = path.find_first_of("\\/", end + 1)) {
    const std::string level = path.substr(0, end);
    const bool drive = level.size() == 2 && level[1] == ':';
    if (!level.empty() && !drive && pathKind(level) != PathKind::kFolder &&
        !CreateDirectoryW(runner::wideFromUtf8(level).c_str(), nullptr)) {
      const DWORD error = GetLastError();
      if (error != ERROR_ALREADY_EXISTS)
        throw ToolError(kExitInput, level + ": cannot make the folder: " + runner::systemErrorText(error));
    }
    if (end == std::string::npos) return;
  }
}

}  // namespace korvex::tool
