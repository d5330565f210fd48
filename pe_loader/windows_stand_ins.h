// Our own stand-ins for the Windows functions the module's DLL imports, so
// PeImage can bind it on Linux. They also keep a record for tests to read.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace korvex::pe_loader {

// What the stand-ins were asked to do. Counters are exact under threads; a
// "last" field is whichever call wrote it last.
struct WindowsStandInRecord {
  std::atomic<uint32_t> disableThreadLibraryCallsCount{0};
  std::atomic<void*> lastDisabledModule{nullptr};

  std::atomic<uint32_t> alignedMallocCount{0};
  std::atomic<size_t> lastMallocSize{0};
  std::atomic<size_t> lastMallocAlignment{0};
  std::atomic<void*> lastMallocBlock{nullptr};  // the last block handed out
  std::atomic<uint32_t> alignedFreeCount{0};
  std::atomic<void*> lastFreedBlock{nullptr};

  // When set, _aligned_malloc returns null (still counted and recorded).
  std::atomic<bool> failAlignedMalloc{false};
};

extern WindowsStandInRecord windowsStandIns;

// Zeroes every counter and field and clears failAlignedMalloc.
void resetWindowsStandIns();

// The stand-in for dll!name, or nullptr if we have none. DLL names compare
// case-insensitively, as Windows does; function names exactly.
void* resolveWindowsImport(const std::string& dll, const std::string& name);

}  // namespace korvex::pe_loader
