#include <windows.h>

#include "runner/wide_text.h"
#include "tool/module_path.h"

namespace korvex::tool {

// korvex.exe and korvex.auf travel together, in one folder.
std::string defaultModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return "korvex.auf";
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const size_t slash = path.find_last_of(L"\\/");
  const std::wstring folder = slash == std::wstring::npos ? L"." : path.substr(0, slash);
  return runner::utf8FromWide(folder + L"\\korvex.auf");
}

}  // namespace korvex::tool
