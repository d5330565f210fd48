/*
 * Implements the system loader with dlopen, dlsym and dlclose, and reads a file's first bytes with
 * an ifstream.
 */
#include <dlfcn.h>

#include <fstream>

#include "runner/system_loader.h"

namespace korvex::runner {

const bool kSystemLoadsWindowsDlls = false;

void* loadSystemLibrary(const std::string& path, std::string& error) {
  // A bare file name would make the dynamic loader search its own paths.
  const std::string where = path.find('/') == std::string::npos ? "./" + path : path;
  // RTLD_NOW resolves every symbol at load, so a missing import fails here; RTLD_LOCAL keeps the
  // module's symbols out of later lookups.
  void* handle = dlopen(where.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    error = reason != nullptr ? reason : "cannot load the module";
  }
  return handle;
}

void* systemLibrarySymbol(void* handle, const std::string& name) { return dlsym(handle, name.c_str()); }

void unloadSystemLibrary(void* handle) { dlclose(handle); }

std::optional<std::string> fileStart(const std::string& path, size_t count) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string bytes(count, '\0');
  file.read(bytes.data(), static_cast<std::streamsize>(count));
  // gcount is what was actually read, so a shorter file gives a shorter string.
  bytes.resize(static_cast<size_t>(file.gcount()));
  return bytes;
}

}  // namespace korvex::runner
