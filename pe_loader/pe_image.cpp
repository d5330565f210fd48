// Maps a PE32 DLL the way the Windows loader would. Every header field is
// checked against the file size and SizeOfImage before it is used, so a
// truncated or hostile file gives an error rather than a crash.
#include "pe_loader/pe_image.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pe_loader/stack_call.h"

namespace korvex::pe_loader {
namespace {

constexpr uint16_t kDosMagic = 0x5a4d;         // "MZ"
constexpr uint32_t kPeSignature = 0x00004550;  // "PE\0\0"
constexpr uint16_t kMachineI386 = 0x14c;
constexpr uint16_t kRelocationsStripped = 0x0001;
constexpr uint16_t kExecutableImage = 0x0002;
constexpr uint16_t kDllImage = 0x2000;
constexpr uint16_t kPe32Magic = 0x10b;
constexpr uint32_t kImportByOrdinal = 0x80000000u;
constexpr uint16_t kRelocationAbsolute = 0;
constexpr uint16_t kRelocationHighLow = 3;

constexpr uint64_t kOptionalHeaderFixedSize = 96;  // PE32 fields before the data directories
constexpr uint64_t kSectionHeaderSize = 40;
constexpr uint64_t kImportDescriptorSize = 20;
constexpr uint64_t kExportDirectorySize = 40;
constexpr uint32_t kDirectorySlots = 16;

// Far beyond any filter module; keeps a hostile header from asking for gigabytes.
constexpr uint32_t kMaxImageSize = 64u << 20;
constexpr uint32_t kMaxNameLength = 1024;

enum DirectoryIndex : uint32_t {
  kExportDirectory = 0,
  kImportDirectory = 1,
  kRelocationDirectory = 5,
  kTlsDirectory = 9,
};

struct DataDirectory {
  uint32_t rva = 0;
  uint32_t size = 0;
};

struct SectionHeader {
  std::string name;
  uint32_t virtualSize = 0;
  uint32_t virtualAddress = 0;
  uint32_t rawSize = 0;
  uint32_t rawOffset = 0;

  // Bytes copied from the file; the rest of the section stays zero.
  uint32_t copiedSize() const { return virtualSize == 0 ? rawSize : std::min(rawSize, virtualSize); }
};

struct Headers {
  uint16_t machine = 0;
  uint16_t characteristics = 0;
  uint32_t entryPointRva = 0;
  uint32_t imageBase = 0;
  uint32_t imageSize = 0;
  uint32_t headersSize = 0;
  DataDirectory directories[kDirectorySlots];
  std::vector<SectionHeader> sections;
};

std::string hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

template <typename T>
bool readFile(const std::vector<uint8_t>& file, uint64_t offset, T& value) {
  if (offset > file.size() || sizeof(T) > file.size() - offset) return false;
  std::memcpy(&value, file.data() + offset, sizeof(T));
  return true;
}

// Bounds-checked access to the mapped image by RVA.
class ImageView {
 public:
  ImageView(uint8_t* base, uint32_t size) : base_(base), size_(size) {}

  bool contains(uint64_t rva, uint64_t length) const { return rva <= size_ && length <= size_ - rva; }

  template <typename T>
  bool read(uint64_t rva, T& value) const {
    if (!contains(rva, sizeof(T))) return false;
    std::memcpy(&value, base_ + rva, sizeof(T));
    return true;
  }

  bool write32(uint64_t rva, uint32_t value) const {
    if (!contains(rva, sizeof(value))) return false;
    std::memcpy(base_ + rva, &value, sizeof(value));
    return true;
  }

  // A NUL-terminated string lying wholly inside the image.
  bool readString(uint64_t rva, std::string& text) const {
    if (!contains(rva, 1)) return false;
    const uint64_t limit = std::min<uint64_t>(size_ - rva, kMaxNameLength + 1);
    const char* start = reinterpret_cast<const char*>(base_ + rva);
    const void* end = std::memchr(start, '\0', limit);
    if (end == nullptr) return false;
    text.assign(start, static_cast<const char*>(end));
    return true;
  }

 private:
  uint8_t* base_;
  uint32_t size_;
};

std::string parseHeaders(const std::vector<uint8_t>& file, Headers& headers) {
  uint16_t dosMagic = 0;
  if (!readFile(file, 0, dosMagic) || dosMagic != kDosMagic) return "not a PE file: no MZ header";
  uint32_t peOffset = 0;
  if (!readFile(file, 0x3c, peOffset)) return "truncated DOS header";
  uint32_t signature = 0;
  if (!readFile(file, peOffset, signature))
    return "PE header offset " + hex(peOffset) + " is past the end of the file";
  if (signature != kPeSignature) return "no PE signature at " + hex(peOffset);

  const uint64_t fileHeader = uint64_t{peOffset} + 4;
  uint16_t sectionCount = 0;
  uint16_t optionalSize = 0;
  if (!readFile(file, fileHeader, headers.machine) || !readFile(file, fileHeader + 2, sectionCount) ||
      !readFile(file, fileHeader + 16, optionalSize) ||
      !readFile(file, fileHeader + 18, headers.characteristics)) {
    return "truncated COFF file header";
  }
  if (headers.machine != kMachineI386) return "machine " + hex(headers.machine) + " is not i386 (0x14c)";
  if ((headers.characteristics & kExecutableImage) == 0) return "not an executable image";
  if ((headers.characteristics & kDllImage) == 0) return "not a DLL";

  const uint64_t optional = fileHeader + 20;
  if (optionalSize < kOptionalHeaderFixedSize)
    return "optional header of " + hex(optionalSize) + " bytes is too small";
  if (optional + optionalSize > file.size()) return "optional header runs past the end of the file";
  uint16_t magic = 0;
  uint32_t directoryCount = 0;
  readFile(file, optional, magic);
  if (magic != kPe32Magic) return "optional header magic " + hex(magic) + " is not PE32 (0x10b)";
  readFile(file, optional + 16, headers.entryPointRva);
  readFile(file, optional + 28, headers.imageBase);
  readFile(file, optional + 56, headers.imageSize);
  readFile(file, optional + 60, headers.headersSize);
  readFile(file, optional + 92, directoryCount);
  directoryCount = std::min(directoryCount, kDirectorySlots);
  if (kOptionalHeaderFixedSize + 8 * uint64_t{directoryCount} > optionalSize) {
    return "data directories run past the optional header";
  }
  for (uint32_t i = 0; i < directoryCount; ++i) {
    readFile(file, optional + kOptionalHeaderFixedSize + 8 * i, headers.directories[i].rva);
    readFile(file, optional + kOptionalHeaderFixedSize + 8 * i + 4, headers.directories[i].size);
  }

  if (headers.imageSize == 0 || headers.imageSize > kMaxImageSize) {
    return "SizeOfImage " + hex(headers.imageSize) + " is out of range";
  }
  if (headers.headersSize > headers.imageSize || headers.headersSize > file.size()) {
    return "SizeOfHeaders " + hex(headers.headersSize) + " exceeds the image or the file";
  }
  if (headers.entryPointRva >= headers.imageSize) {
    return "entry point " + hex(headers.entryPointRva) + " lies outside the image";
  }
  // The directories we use; the others (the security one holds a file
  // offset, not an RVA) are never read.
  for (uint32_t index : {kExportDirectory, kImportDirectory, kRelocationDirectory, kTlsDirectory}) {
    const DataDirectory& directory = headers.directories[index];
    if (directory.size != 0 && uint64_t{directory.rva} + directory.size > headers.imageSize) {
      return "data directory " + std::to_string(index) + " lies outside the image";
    }
  }

  const uint64_t sectionTable = optional + optionalSize;
  if (sectionTable + kSectionHeaderSize * sectionCount > file.size()) {
    return "section table runs past the end of the file";
  }
  for (uint32_t i = 0; i < sectionCount; ++i) {
    const uint64_t entry = sectionTable + kSectionHeaderSize * i;
    SectionHeader section;
    const char* name = reinterpret_cast<const char*>(file.data() + entry);
    section.name.assign(name, strnlen(name, 8));
    readFile(file, entry + 8, section.virtualSize);
    readFile(file, entry + 12, section.virtualAddress);
    readFile(file, entry + 16, section.rawSize);
    readFile(file, entry + 20, section.rawOffset);
    if (section.rawSize != 0 && uint64_t{section.rawOffset} + section.rawSize > file.size()) {
      return "section " + section.name + ": raw data runs past the end of the file";
    }
    const uint64_t extent = std::max(section.virtualSize, section.copiedSize());
    if (section.virtualAddress + extent > headers.imageSize) {
      return "section " + section.name + " lies outside SizeOfImage";
    }
    headers.sections.push_back(section);
  }
  return {};
}

std::string applyRelocations(const ImageView& image, const DataDirectory& directory, uint32_t delta) {
  const uint64_t end = uint64_t{directory.rva} + directory.size;
  for (uint64_t block = directory.rva; block < end;) {
    uint32_t page = 0;
    uint32_t blockSize = 0;
    if (end - block < 8 || !image.read(block, page) || !image.read(block + 4, blockSize)) {
      return "relocation block at " + hex(block) + " runs past its directory";
    }
    if (page == 0 && blockSize == 0) break;  // padding after the last block
    if (blockSize < 8 || blockSize % 2 != 0 || blockSize > end - block) {
      return "relocation block at " + hex(block) + " has a bad size " + hex(blockSize);
    }
    for (uint64_t entry = block + 8; entry < block + blockSize; entry += 2) {
      uint16_t value = 0;
      image.read(entry, value);
      const uint16_t type = value >> 12;
      const uint64_t target = uint64_t{page} + (value & 0xfff);
      if (type == kRelocationAbsolute) continue;
      if (type != kRelocationHighLow) {
        return "relocation type " + std::to_string(type) + " at " + hex(target) + " is not supported";
      }
      uint32_t word = 0;
      if (!image.read(target, word)) return "relocation at " + hex(target) + " lies outside the image";
      image.write32(target, word + delta);
    }
    block += blockSize;
  }
  return {};
}

std::string readExports(const ImageView& image, const DataDirectory& directory, PeFacts& facts) {
  if (directory.rva == 0 || directory.size == 0) return {};
  uint32_t nameRva = 0, ordinalBase = 0, functionCount = 0, nameCount = 0;
  uint32_t functionsRva = 0, namesRva = 0, ordinalsRva = 0;
  if (!image.contains(directory.rva, kExportDirectorySize)) return "export directory lies outside the image";
  image.read(directory.rva + 12, nameRva);
  image.read(directory.rva + 16, ordinalBase);
  image.read(directory.rva + 20, functionCount);
  image.read(directory.rva + 24, nameCount);
  image.read(directory.rva + 28, functionsRva);
  image.read(directory.rva + 32, namesRva);
  image.read(directory.rva + 36, ordinalsRva);
  if (!image.readString(nameRva, facts.exportName)) return "export directory has a bad module name";
  if (!image.contains(functionsRva, 4 * uint64_t{functionCount}) ||
      !image.contains(namesRva, 4 * uint64_t{nameCount}) ||
      !image.contains(ordinalsRva, 2 * uint64_t{nameCount})) {
    return "export tables lie outside the image";
  }

  auto functionRva = [&](uint32_t index, uint32_t& rva) -> std::string {
    image.read(functionsRva + 4 * uint64_t{index}, rva);
    if (rva >= directory.rva && rva - directory.rva < directory.size) {
      return "export ordinal " + std::to_string(ordinalBase + index) + " is forwarded to another DLL";
    }
    if (!image.contains(rva, 1))
      return "export ordinal " + std::to_string(ordinalBase + index) + " lies outside the image";
    return {};
  };

  std::vector<bool> named(functionCount, false);
  for (uint32_t i = 0; i < nameCount; ++i) {
    uint32_t exportNameRva = 0;
    uint16_t index = 0;
    image.read(namesRva + 4 * uint64_t{i}, exportNameRva);
    image.read(ordinalsRva + 2 * uint64_t{i}, index);
    PeExport entry;
    if (!image.readString(exportNameRva, entry.name) || entry.name.empty()) return "export has a bad name";
    if (index >= functionCount) return "export " + entry.name + " has no address";
    std::string error = functionRva(index, entry.rva);
    if (!error.empty()) return error;
    if (entry.rva == 0) return "export " + entry.name + " has no address";
    entry.ordinal = ordinalBase + index;
    named[index] = true;
    facts.exports.push_back(entry);
  }
  for (uint32_t index = 0; index < functionCount; ++index) {
    if (named[index]) continue;
    PeExport entry;
    std::string error = functionRva(index, entry.rva);
    if (!error.empty()) return error;
    if (entry.rva == 0) continue;  // an unused ordinal
    entry.ordinal = ordinalBase + index;
    facts.exports.push_back(entry);
  }
  std::stable_sort(facts.exports.begin(), facts.exports.end(),
                   [](const PeExport& a, const PeExport& b) { return a.ordinal < b.ordinal; });
  return {};
}

std::string bindImports(const ImageView& image, const DataDirectory& directory,
                        const PeImage::Resolver& resolver, std::vector<PeImport>& imports) {
  if (directory.rva == 0 || directory.size == 0) return {};
  // The table ends at an all-zero descriptor; the directory size is not relied on.
  for (uint64_t descriptor = directory.rva;; descriptor += kImportDescriptorSize) {
    if (!image.contains(descriptor, kImportDescriptorSize)) return "import table runs outside the image";
    uint32_t lookupRva = 0, nameRva = 0, addressRva = 0;
    image.read(descriptor, lookupRva);
    image.read(descriptor + 12, nameRva);
    image.read(descriptor + 16, addressRva);
    if (lookupRva == 0 && nameRva == 0 && addressRva == 0) break;

    std::string dll;
    if (!image.readString(nameRva, dll) || dll.empty())
      return "import descriptor at " + hex(descriptor) + " has a bad DLL name";
    if (addressRva == 0) return "imports from " + dll + " have no address table";
    // Without a lookup table the names are read from the address table itself.
    const uint64_t tableRva = lookupRva != 0 ? lookupRva : addressRva;
    for (uint64_t i = 0;; ++i) {
      uint32_t lookup = 0;
      if (!image.read(tableRva + 4 * i, lookup))
        return "import lookup table of " + dll + " runs outside the image";
      if (lookup == 0) break;
      if (!image.contains(addressRva + 4 * i, 4))
        return "import address table of " + dll + " runs outside the image";
      if ((lookup & kImportByOrdinal) != 0) {
        return "import of ordinal " + std::to_string(lookup & 0xffff) + " from " + dll + " is not supported";
      }
      PeImport import{dll, {}};
      // The name follows a two-byte hint.
      if (!image.readString(uint64_t{lookup} + 2, import.name) || import.name.empty()) {
        return "import from " + dll + " has a bad name";
      }
      void* address = resolver ? resolver(import.dll, import.name) : nullptr;
      if (address == nullptr) return "unresolved import " + import.dll + "!" + import.name;
      image.write32(addressRva + 4 * i, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address)));
      imports.push_back(std::move(import));
    }
  }
  return {};
}

}  // namespace

std::unique_ptr<PeImage> PeImage::load(const std::string& path, const Resolver& resolver,
                                       std::string& error) {
  std::vector<uint8_t> file;
  FILE* stream = std::fopen(path.c_str(), "rb");
  if (stream == nullptr) {
    error = path + ": cannot open: " + std::strerror(errno);
    return nullptr;
  }
  uint8_t chunk[65536];
  size_t count = 0;
  while ((count = std::fread(chunk, 1, sizeof(chunk), stream)) > 0 && file.size() <= kMaxImageSize) {
    file.insert(file.end(), chunk, chunk + count);
  }
  const bool failed = std::ferror(stream) != 0;
  std::fclose(stream);
  if (failed) {
    error = path + ": read error";
    return nullptr;
  }
  if (file.size() > kMaxImageSize) {
    error = path + ": too large for a module";
    return nullptr;
  }
  std::unique_ptr<PeImage> image = loadBytes(file, resolver, error);
  if (image == nullptr) error = path + ": " + error;
  return image;
}

std::unique_ptr<PeImage> PeImage::loadBytes(const std::vector<uint8_t>& file, const Resolver& resolver,
                                            std::string& error) {
  Headers headers;
  error = parseHeaders(file, headers);
  if (!error.empty()) return nullptr;
  // Its callbacks and per-thread data would need a loader that tracks threads.
  if (headers.directories[kTlsDirectory].size != 0) {
    error = "thread-local storage is not supported";
    return nullptr;
  }

  // An image whose relocations were stripped runs only at its preferred base;
  // any other is mapped wherever the system likes and relocated.
  const bool fixed = (headers.characteristics & kRelocationsStripped) != 0;
  const size_t pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t mappedSize = (headers.imageSize + pageSize - 1) / pageSize * pageSize;
  void* hint = fixed ? reinterpret_cast<void*>(static_cast<uintptr_t>(headers.imageBase)) : nullptr;
  void* base = mmap(hint, mappedSize, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) {
    error = "cannot map " + std::to_string(mappedSize) + " bytes: " + std::strerror(errno);
    return nullptr;
  }
  std::unique_ptr<PeImage> image(new PeImage(base, mappedSize));
  if (fixed && base != hint) {
    error = "relocations stripped and the preferred base " + hex(headers.imageBase) + " is taken";
    return nullptr;
  }

  uint8_t* bytes = static_cast<uint8_t*>(base);
  std::memcpy(bytes, file.data(), headers.headersSize);
  for (const SectionHeader& section : headers.sections) {
    std::memcpy(bytes + section.virtualAddress, file.data() + section.rawOffset, section.copiedSize());
  }

  PeFacts& facts = image->facts_;
  facts.machine = headers.machine;
  facts.characteristics = headers.characteristics;
  facts.preferredBase = headers.imageBase;
  facts.imageSize = headers.imageSize;
  facts.entryPointRva = headers.entryPointRva;

  const ImageView view(bytes, headers.imageSize);
  const uint32_t delta = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(base)) - headers.imageBase;
  error = applyRelocations(view, headers.directories[kRelocationDirectory], delta);
  if (error.empty()) error = readExports(view, headers.directories[kExportDirectory], facts);
  if (error.empty())
    error = bindImports(view, headers.directories[kImportDirectory], resolver, facts.imports);
  if (!error.empty()) return nullptr;
  return image;
}

PeImage::~PeImage() { munmap(base_, mappedSize_); }

void* PeImage::entryPoint() const {
  if (facts_.entryPointRva == 0) return nullptr;
  return static_cast<uint8_t*>(base_) + facts_.entryPointRva;
}

void* PeImage::exportAddress(const std::string& name) const {
  for (const PeExport& entry : facts_.exports) {
    if (!entry.name.empty() && entry.name == name) return static_cast<uint8_t*>(base_) + entry.rva;
  }
  return nullptr;
}

uint32_t PeImage::callEntryPoint(uint32_t reason, uint32_t misalignment) const {
  void* entry = entryPoint();
  if (entry == nullptr) return 1;
  return callWithStack<uint32_t>(entry, misalignment, base_, reason, nullptr);
}

}  // namespace korvex::pe_loader
