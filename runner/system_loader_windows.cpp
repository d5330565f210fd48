/*
 * Implements the system loader with LoadLibraryExW, GetProcAddress and FreeLibrary, turning UTF-8
 * paths into wide strings and Windows error codes into text.
 */
#include <windows.h>

#include "runner/system_loader.h"
#include "runner/wide_text.h"

namespace korvex::runner {

const bool kSystemLoadsWindowsDlls = true;

void* loadSystemLibrary(const std::string& path, std::string& error) {
  // The full path, so that Windows neither searches its folders for the
  // file nor resolves the module's own imports from the current folder.
  const std::wstring wide = wideFromUtf8(path);
  // Called with no buffer, this returns the length needed, terminating null included; the second
  // call fills the buffer.
  const DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  std::wstring full(length, L'\0');
  if (length == 0 || GetFullPathNameW(wide.c_str(), length, full.data(), nullptr) == 0) {
    error = systemErrorText(GetLastError());
    return nullptr;
  }
  // Cuts the terminating null that the length counted.
  full.resize(wcslen(full.c_str()));
  // With a full path, LOAD_WITH_ALTERED_SEARCH_PATH makes Windows look for the module's imports in
  // the module's own folder first.
  HMODULE handle = LoadLibraryExW(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (handle == nullptr) error = systemErrorText(GetLastError());
  return handle;
}

void* systemLibrarySymbol(void* handle, const std::string& name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name.c_str()));
}

void unloadSystemLibrary(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }

std::optional<std::string> fileStart(const std::string& path, size_t count) {
  HANDLE file = CreateFileW(wideFromUtf8(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string bytes(count, '\0');
  DWORD got = 0;
  const BOOL read = ReadFile(file, bytes.data(), static_cast<DWORD>(count), &got, nullptr);
  CloseHandle(file);
  // A failed read counts as no file, while a short read returns the bytes it got.
  if (!read) return std::nullopt;
  bytes.resize(got);
  return bytes;
}

}  // namespace korvex::runner
