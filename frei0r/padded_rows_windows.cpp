#include <windows.h>

#include <cwchar>

#include "frei0r/padded_rows.h"

namespace korvex::frei0r {

// ffmpeg's shared builds name the library avfilter-N.dll.
bool calledFromLibavfilter(const void* returnAddress) {
  HMODULE caller = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCWSTR>(returnAddress), &caller))
    return false;
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(caller, path, MAX_PATH);
  if (length == 0 || length == MAX_PATH) return false;
  const wchar_t* slash = std::wcsrchr(path, L'\\');
  const wchar_t* file = slash != nullptr ? slash + 1 : path;
  return _wcsnicmp(file, L"avfilter-", std::wcslen(L"avfilter-")) == 0;
}

}  // namespace korvex::frei0r
