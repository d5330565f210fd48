/*
 * Opens a module by its first bytes. A file starting with the Windows stub goes to the PE image
 * loader when the system loader cannot take Windows DLLs, and any other file goes to the system
 * loader. Each path sets only one of handle_ and peImage_, and symbol() and the destructor use
 * whichever is set.
 */
#include "runner/module_library.h"

#include "runner/system_loader.h"

#if KORVEX_PE_LOADER
#include "pe_loader/pe_image.h"
#include "pe_loader/windows_stand_ins.h"
#endif

#if !KORVEX_PE_LOADER
namespace korvex::pe_loader {
// An empty type here lets the unique_ptr in ModuleLibrary be destroyed when the PE loader is not
// built.
class PeImage {};
}  // namespace korvex::pe_loader
#endif

namespace korvex::runner {
namespace {

[[maybe_unused]] constexpr uint32_t kProcessDetach = 0;
[[maybe_unused]] constexpr uint32_t kProcessAttach = 1;

constexpr char kWindowsStub[] = "MZ";

}  // namespace

std::unique_ptr<ModuleLibrary> ModuleLibrary::open(const std::string& path, uint32_t stackMisalignment,
                                                   std::string& error) {
  std::unique_ptr<ModuleLibrary> library(new ModuleLibrary());
  library->stackMisalignment_ = stackMisalignment;
  const std::optional<std::string> start = fileStart(path, sizeof kWindowsStub - 1);
  if (!start) {
    error = "cannot open the file";
    return nullptr;
  }
  if (*start == kWindowsStub && !kSystemLoadsWindowsDlls) {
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
  library->handle_ = loadSystemLibrary(path, error);
  if (library->handle_ == nullptr) return nullptr;
  return library;
}

ModuleLibrary::~ModuleLibrary() {
#if KORVEX_PE_LOADER
  // Detach mirrors the attach call made in open, on the same stack misalignment.
  if (peImage_) peImage_->callEntryPoint(kProcessDetach, stackMisalignment_);
#endif
  if (handle_ != nullptr) unloadSystemLibrary(handle_);
}

void* ModuleLibrary::symbol(const std::string& name) const {
#if KORVEX_PE_LOADER
  if (peImage_) return peImage_->exportAddress(name);
#endif
  return handle_ != nullptr ? systemLibrarySymbol(handle_, name) : nullptr;
}

}  // namespace korvex::runner
