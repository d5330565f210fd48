// ffmpeg for Windows comes two ways: with libavfilter as avfilter-N.dll
// beside ffmpeg.exe (libavfilter-N.dll in some builds), or, in most builds
// people download, linked into ffmpeg.exe itself. The second is told by a
// name libavfilter always carries in its read-only data: the class name of
// its filter graphs.
#include <windows.h>

#include <string_view>

#include "frei0r/padded_rows.h"

namespace korvex::frei0r {
namespace {

constexpr std::string_view kLibavfilterMark{"AVFilterGraph\0", 14};

bool namedAvfilter(HMODULE module) {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
  if (length == 0 || length == MAX_PATH) return false;
  const wchar_t* file = path;
  for (const wchar_t* c = path; *c != L'\0'; ++c)
    if (*c == L'\\' || *c == L'/') file = c + 1;
  if (_wcsnicmp(file, L"lib", 3) == 0) file += 3;
  return _wcsnicmp(file, L"avfilter-", 9) == 0;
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

}  // namespace

bool calledFromLibavfilter(const void* returnAddress) {
  HMODULE caller = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCWSTR>(returnAddress), &caller))
    return false;
  return namedAvfilter(caller) || carriesLibavfilter(caller);
}

}  // namespace korvex::frei0r
