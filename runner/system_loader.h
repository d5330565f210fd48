// The system's own loader of shared libraries, behind ModuleLibrary: the
// dynamic loader on Linux, LoadLibraryW on Windows. Paths are UTF-8.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace korvex::runner {

// Whether the system loader itself loads Windows DLLs.
extern const bool kSystemLoadsWindowsDlls;

// The library's handle, or null with error set.
void* loadSystemLibrary(const std::string& path, std::string& error);
void* systemLibrarySymbol(void* handle, const std::string& name);
void unloadSystemLibrary(void* handle);

// The first count bytes of a file (fewer if it is shorter), or nothing when
// it cannot be opened.
std::optional<std::string> fileStart(const std::string& path, size_t count);

}  // namespace korvex::runner
