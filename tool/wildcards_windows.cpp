#include <windows.h>

#include <algorithm>

#include "runner/wide_text.h"
#include "tool/path_names.h"
#include "tool/wildcards.h"

namespace korvex::tool {
namespace {

std::wstring lowerCase(std::wstring text) {
  if (!text.empty()) CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

// The long name against the pattern: the system also matches a file's short
// 8.3 name, by which *.y4m would take clip.y4mx too.
bool matches(const wchar_t* pattern, const wchar_t* name) {
  const wchar_t* star = nullptr;  // the last * seen, and where its match ends
  const wchar_t* resume = nullptr;
  while (*name != L'\0') {
    if (*pattern == L'*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == L'?' || *pattern == *name) {
      ++pattern;
      ++name;
    } else if (star != nullptr) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == L'*') ++pattern;
  return *pattern == L'\0';
}

// The files, not folders, that the pattern's last part matches in its folder.
std::vector<std::wstring> matchingFiles(const std::wstring& pattern, const std::wstring& lastPart) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  const HANDLE search =
      FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return names;
  const std::wstring lowerPattern = lowerCase(lastPart);
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
        matches(lowerPattern.c_str(), lowerCase(found.cFileName).c_str()))
      names.emplace_back(found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end(),
            [](const std::wstring& a, const std::wstring& b) { return lowerCase(a) < lowerCase(b); });
  return names;
}

}  // namespace

std::vector<std::string> expandWildcards(const std::vector<std::string>& arguments) {
  std::vector<std::string> expanded;
  for (const std::string& argument : arguments) {
    const size_t nameStart = fileNameStart(argument);
    const bool wildcard = argument.find_first_of("*?", nameStart) != std::string::npos;
    // The folder is taken as written: Windows matches wildcards only in a
    // path's last part, and no file name holds * or ?.
    const bool folderHasWildcard = argument.find_first_of("*?") < nameStart;
    if (argument.empty() || argument[0] == '-' || !wildcard || folderHasWildcard) {
      expanded.push_back(argument);
      continue;
    }
    const std::vector<std::wstring> names =
        matchingFiles(runner::wideFromUtf8(argument), runner::wideFromUtf8(argument.substr(nameStart)));
    if (names.empty()) expanded.push_back(argument);
    for (const std::wstring& name : names)
      expanded.push_back(argument.substr(0, nameStart) + runner::utf8FromWide(name));
  }
  return expanded;
}

}  // namespace korvex::tool
