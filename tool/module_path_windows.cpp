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

// The wide call: a folder named outside the ANSI code page (C:\Users\Zoë)
// is found by its name.
bool moduleFileExists(const std::string& path) {
  return GetFileAttributesW(runner::wideFromUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace korvex::tool
