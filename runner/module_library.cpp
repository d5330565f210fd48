#include "runner/module_library.h"

#include <dlfcn.h>

#include <fstream>

#if KORVEX_PE_LOADER
#include "pe_loader/pe_image.h"
#include "pe_loader/windows_stand_ins.h"
#endif

#if !KORVEX_PE_LOADER
namespace korvex::pe_loader {
class PeImage {};
}  // namespace korvex::pe_loader
#endif

namespace korvex::runner {
namespace {

[[maybe_unused]] constexpr uint32_t kProcessDetach = 0;
[[maybe_unused]] constexpr uint32_t kProcessAttach = 1;

bool startsWithWindowsStub(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  char magic[2] = {};
  return file.read(magic, 2) && magic[0] == 'M' && magic[1] == 'Z';
}

}  // namespace


std::unique_ptr<ModuleLibrary> ModuleLibrary::open(const std::string& path, uint32_t stackMisalignment,
                                                   std::string& error) {
  std::unique_ptr<ModuleLibrary> library(new ModuleLibrary());
  library->stackMisalignment_ = stackMisalignment;
  if (!std::ifstream(path, std::ios::binary)) {
    error = "cannot open the file";
    return nullptr;
  }
  if (startsWithWindowsStub(path)) {
#if KORVEX_PE_LOADER
    library->peImage_ = PeImage::load(path, pe_loader::resolveWindowsImport, error);
    if (!library->peImage_) return nullptr;
    library->peImage_->callEntryPoint(kProcessAttach, stackMisalignment);
    return library;
#else
    error = "a Windows DLL; this build loads it only on 32-bit x86";
    return nullptr;
#endif
  }
  // A bare file name would make the dynamic loader search its own paths.
  const std::string where = path.find('/') == std::string::npos ? "./" + path : path;
  library->handle_ = dlopen(where.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library->handle_ == nullptr) {
    const char* reason = dlerror();
    error = reason != nullptr ? reason : "cannot load the module";
    return nullptr;
  }
  return library;
}

ModuleLibrary::~ModuleLibrary() {
#if KORVEX_PE_LOADER
  if (peImage_) peImage_->callEntryPoint(kProcessDetach, stackMisalignment_);
#endif
  if (handle_ != nullptr) dlclose(handle_);
}

void* ModuleLibrary::symbol(const std::string& name) const {
#if KORVEX_PE_LOADER
  if (peImage_) return peImage_->exportAddress(name);
#endif
  return handle_ != nullptr ? dlsym(handle_, name.c_str()) : nullptr;
}

}  // namespace korvex::runner
