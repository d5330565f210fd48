// Loads a module file and finds its exported entry: through the system's
// loader (a shared object on Linux, a DLL on Windows), or, on 32-bit x86
// Linux, a Windows DLL through our own PE image loader.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace korvex::pe_loader {
class PeImage;
}

namespace korvex::runner {

using pe_loader::PeImage;

class ModuleLibrary {
 public:
  // Null with error set when the file cannot be loaded. A Windows DLL's
  // entry point is called on a stack misaligned by stackMisalignment.
  static std::unique_ptr<ModuleLibrary> open(const std::string& path, uint32_t stackMisalignment,
                                             std::string& error);
  ~ModuleLibrary();
  ModuleLibrary(const ModuleLibrary&) = delete;
  ModuleLibrary& operator=(const ModuleLibrary&) = delete;

  // The address of an exported function, or null.
  void* symbol(const std::string& name) const;

 private:
  ModuleLibrary() = default;
  void* handle_ = nullptr;
  std::unique_ptr<PeImage> peImage_;
  uint32_t stackMisalignment_ = 0;
};

}  // namespace korvex::runner
