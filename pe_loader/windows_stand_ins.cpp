// The stand-ins themselves. The DLL calls them with whatever stack alignment
// it has, so each realigns its own stack on entry.
#include "pe_loader/windows_stand_ins.h"

#include <cstdlib>
#include <cstring>

#if defined(__i386__)
#define KORVEX_WINAPI __attribute__((stdcall))
#else
#define KORVEX_WINAPI
#endif
#define KORVEX_STAND_IN __attribute__((force_align_arg_pointer))

namespace korvex::pe_loader {

WindowsStandInRecord windowsStandIns;

namespace {

// KERNEL32.dll!DisableThreadLibraryCalls: nothing to switch off here, since we
// never send thread notifications; returns TRUE.
KORVEX_STAND_IN KORVEX_WINAPI int32_t disableThreadLibraryCalls(void* module) {
  windowsStandIns.lastDisabledModule = module;
  ++windowsStandIns.disableThreadLibraryCallsCount;
  return 1;
}

// msvcrt.dll!_aligned_malloc: null for an alignment that is not a power of
// two, as on Windows. posix_memalign's blocks go to free(), as ours do.
KORVEX_STAND_IN void* alignedMalloc(size_t size, size_t alignment) {
  windowsStandIns.lastMallocSize = size;
  windowsStandIns.lastMallocAlignment = alignment;
  ++windowsStandIns.alignedMallocCount;
  if (windowsStandIns.failAlignedMalloc) return nullptr;
  if (alignment == 0 || (alignment & (alignment - 1)) != 0) return nullptr;
  void* block = nullptr;
  if (posix_memalign(&block, alignment < sizeof(void*) ? sizeof(void*) : alignment, size == 0 ? 1 : size) !=
      0) {
    return nullptr;
  }
  windowsStandIns.lastMallocBlock = block;
  return block;
}

// msvcrt.dll!_aligned_free
KORVEX_STAND_IN void alignedFree(void* block) {
  windowsStandIns.lastFreedBlock = block;
  ++windowsStandIns.alignedFreeCount;
  free(block);
}

// msvcrt.dll's memory functions, should the compiler emit calls to them.
KORVEX_STAND_IN void* standInMemset(void* destination, int value, size_t size) {
  return std::memset(destination, value, size);
}
KORVEX_STAND_IN void* standInMemcpy(void* destination, const void* source, size_t size) {
  return std::memcpy(destination, source, size);
}
KORVEX_STAND_IN void* standInMemmove(void* destination, const void* source, size_t size) {
  return std::memmove(destination, source, size);
}

struct StandIn {
  const char* dll;
  const char* name;
  void* address;
};

const StandIn kStandIns[] = {
    {"kernel32.dll", "DisableThreadLibraryCalls", reinterpret_cast<void*>(&disableThreadLibraryCalls)},
    {"msvcrt.dll", "_aligned_malloc", reinterpret_cast<void*>(&alignedMalloc)},
    {"msvcrt.dll", "_aligned_free", reinterpret_cast<void*>(&alignedFree)},
    {"msvcrt.dll", "memset", reinterpret_cast<void*>(&standInMemset)},
    {"msvcrt.dll", "memcpy", reinterpret_cast<void*>(&standInMemcpy)},
    {"msvcrt.dll", "memmove", reinterpret_cast<void*>(&standInMemmove)},
};

bool sameDllName(const std::string& name, const char* lowerCase) {
  size_t i = 0;
  for (; i < name.size() && lowerCase[i] != '\0'; ++i) {
    const char c = name[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != lowerCase[i]) return false;
  }
  return i == name.size() && lowerCase[i] == '\0';
}

}  // namespace

void resetWindowsStandIns() {
  windowsStandIns.disableThreadLibraryCallsCount = 0;
  windowsStandIns.lastDisabledModule = nullptr;
  windowsStandIns.alignedMallocCount = 0;
  windowsStandIns.lastMallocSize = 0;
  windowsStandIns.lastMallocAlignment = 0;
  windowsStandIns.lastMallocBlock = nullptr;
  windowsStandIns.alignedFreeCount = 0;
  windowsStandIns.lastFreedBlock = nullptr;
  windowsStandIns.failAlignedMalloc = false;
}

void* resolveWindowsImport(const std::string& dll, const std::string& name) {
  for (const StandIn& standIn : kStandIns) {
    if (name == standIn.name && sameDllName(dll, standIn.dll)) return standIn.address;
  }
  return nullptr;
}

}  // namespace korvex::pe_loader
