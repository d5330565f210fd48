#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include "tests/frei0r/small_host/plugin_library.h"

namespace korvex::small_host {
namespace {

std::wstring wide(const std::string& text) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring result(length > 0 ? length : 1, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, result.data(), length);
  result.resize(result.size() - 1);
  return result;
}

}  // namespace

PluginLibrary* PluginLibrary::open(const std::string& path, std::string& error) {
  HMODULE handle = LoadLibraryW(wide(path).c_str());
  if (handle == nullptr) {
    error = "LoadLibraryW failed with error " + std::to_string(GetLastError());
    return nullptr;
  }
  return new PluginLibrary(handle);
}

PluginLibrary::~PluginLibrary() { FreeLibrary(static_cast<HMODULE>(handle_)); }

void* PluginLibrary::symbol(const char* name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

bool stillLoaded(const std::string& path) {
  // By file name, as the loader itself matches a module already loaded.
  const std::wstring full = wide(path);
  const size_t slash = full.find_last_of(L"\\/");
  return GetModuleHandleW(full.substr(slash == std::wstring::npos ? 0 : slash + 1).c_str()) != nullptr;
}

int threadCount() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  const DWORD self = GetCurrentProcessId();
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == self) ++count;
  CloseHandle(snapshot);
  return count;
}

}  // namespace korvex::small_host
