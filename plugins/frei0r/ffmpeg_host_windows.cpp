// ffmpeg for Windows comes two ways: with libavfilter as avfilter-N.dll
// beside ffmpeg.exe (libavfilter-N.dll in some builds), or, in most builds
// people download, linked into ffmpeg.exe itself. The second is told by a
// name libavfilter always carries in its read-only data: the class name of
// its filter graphs. Its av_log is then inside the program, not exported,
// and the warning goes to stderr.
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <string_view>

#include "plugins/frei0r/ffmpeg_host.h"

namespace korvex::frei0r {
namespace {

constexpr std::string_view kLibavfilterMark{"AVFilterGraph\0", 14};

// file: a module's file name; prefix: an ffmpeg library's, as ffmpeg's own
// build names it (avfilter-9.dll), with or without a "lib" before it.
bool namedAs(const wchar_t* file, const wchar_t* prefix, size_t prefixLength) {
  if (_wcsnicmp(file, L"lib", 3) == 0) file += 3;
  return _wcsnicmp(file, prefix, prefixLength) == 0;
}

bool namedAvfilter(HMODULE module) {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
  if (length == 0 || length == MAX_PATH) return false;
  const wchar_t* file = path;
  for (const wchar_t* c = path; *c != L'\0'; ++c)
    if (*c == L'\\' || *c == L'/') file = c + 1;
  return namedAs(file, L"avfilter-", 9);
}

// Looks through the module's initialised read-only data, as it is mapped.
bool carriesLibavfilter(HMODULE module) {
  const auto* base = reinterpret_cast<const unsigned char*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return false;
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE) return false;
  const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
  for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
    const DWORD flags = section->Characteristics;
    if ((flags & IMAGE_SCN_CNT_INITIALIZED_DATA) == 0 || (flags & IMAGE_SCN_MEM_READ) == 0 ||
        (flags & (IMAGE_SCN_MEM_WRITE | IMAGE_SCN_MEM_EXECUTE | IMAGE_SCN_MEM_DISCARDABLE)) != 0)
      continue;
    const DWORD size = section->Misc.VirtualSize < section->SizeOfRawData ? section->Misc.VirtualSize
                                                                          : section->SizeOfRawData;
    const std::string_view data(reinterpret_cast<const char*>(base + section->VirtualAddress), size);
    if (data.find(kLibavfilterMark) != std::string_view::npos) return true;
  }
  return false;
}

// av_log from the loaded avutil-N.dll, which a shared ffmpeg loads with
// libavfilter; it stays valid for as long as libavfilter, which calls us.
FfmpegLog avutilLog() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return nullptr;
  MODULEENTRY32W module{};
  module.dwSize = sizeof module;
  FfmpegLog log = nullptr;
  for (BOOL more = Module32FirstW(snapshot, &module); more && log == nullptr;
       more = Module32NextW(snapshot, &module))
    if (namedAs(module.szModule, L"avutil-", 7))
      log = reinterpret_cast<FfmpegLog>(reinterpret_cast<void*>(GetProcAddress(module.hModule, "av_log")));
  CloseHandle(snapshot);
  return log;
}

}  // namespace

FfmpegHost ffmpegHostOf(const void* returnAddress) {
  HMODULE caller = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCWSTR>(returnAddress), &caller))
    return {};
  FfmpegHost host;
  if (namedAvfilter(caller)) {
    host.hosting = true;
    host.log = avutilLog();
  } else {
    host.hosting = carriesLibavfilter(caller);
  }
  return host;
}

}  // namespace korvex::frei0r
