// A 32-bit Windows DLL (PE32, i386) loaded into our own 32-bit Linux process:
// mapped, relocated and with its imports bound, so its code can be called
// directly. Running DllMain is left to the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvex::pe_loader {

// DllMain's reason codes.
enum DllReason : uint32_t {
  kDllProcessDetach = 0,
  kDllProcessAttach = 1,
  kDllThreadAttach = 2,
  kDllThreadDetach = 3,
};

struct PeExport {
  std::string name;  // empty for an export by ordinal only
  uint32_t ordinal = 0;
  uint32_t rva = 0;
};

struct PeImport {
  std::string dll;  // as written in the file
  std::string name;
};

// What the file says about itself, read while loading.
struct PeFacts {
  uint16_t machine = 0;
  uint16_t characteristics = 0;  // COFF file header characteristics
  uint32_t preferredBase = 0;
  uint32_t imageSize = 0;
  uint32_t entryPointRva = 0;     // 0: no entry point
  std::string exportName;         // the module name in the export directory
  std::vector<PeExport> exports;  // by ordinal
  std::vector<PeImport> imports;  // in import-table order
};

class PeImage {
 public:
  // Returns the address to bind dll!name to, or nullptr if there is none.
  using Resolver = std::function<void*(const std::string& dll, const std::string& name)>;

  // nullptr with `error` set if the file cannot be read, is not a PE32 i386
  // DLL, is malformed, or has an import the resolver does not know.
  static std::unique_ptr<PeImage> load(const std::string& path, const Resolver& resolver, std::string& error);
  static std::unique_ptr<PeImage> loadBytes(const std::vector<uint8_t>& file, const Resolver& resolver,
                                            std::string& error);

  ~PeImage();
  PeImage(const PeImage&) = delete;
  PeImage& operator=(const PeImage&) = delete;

  // Also the module's handle, as Windows hands it to DllMain.
  void* base() const { return base_; }
  const PeFacts& facts() const { return facts_; }
  // nullptr if the DLL has no entry point.
  void* entryPoint() const;
  // nullptr if no export has this name.
  void* exportAddress(const std::string& name) const;

  // Calls DllMain(base(), reason, nullptr) with esp congruent to misalignment
  // mod 16 at the call; returns its BOOL, or 1 if there is no entry point.
  uint32_t callEntryPoint(uint32_t reason, uint32_t misalignment) const;

 private:
  PeImage(void* base, size_t mappedSize) : base_(base), mappedSize_(mappedSize) {}

  void* base_;
  size_t mappedSize_;
  PeFacts facts_;
};

}  // namespace korvex::pe_loader
