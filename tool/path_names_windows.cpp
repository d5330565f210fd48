#include <windows.h>

#include "runner/wide_text.h"
#include "tool/path_names.h"

namespace korvex::tool {

size_t fileNameStart(const std::string& path) {
  const size_t separator = path.find_last_of("\\/:");
  return separator == std::string::npos ? 0 : separator + 1;
}

std::string inFolder(const std::string& folder, const std::string& name) {
  return folder + (fileNameStart(folder + "x") == folder.size() ? "" : "\\") + name;
}

// The wide call: a folder named outside the ANSI code page keeps its name.
std::string inCurrentFolder(const std::string& name) {
  const DWORD length = GetCurrentDirectoryW(0, nullptr);
  if (length == 0) return name;
  std::wstring folder(length, L'\0');
  const DWORD written = GetCurrentDirectoryW(length, folder.data());
  if (written == 0 || written >= length) return name;
  folder.resize(written);
  // A drive's root (C:\) already ends in its separator.
  if (folder.back() != L'\\') folder += L'\\';
  return runner::utf8FromWide(folder) + name;
}

}  // namespace korvex::tool
