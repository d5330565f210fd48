#include <malloc.h>
#include <windows.h>

#include "runner/host_memory.h"

namespace korvex::runner {

size_t systemPageSize() {
  SYSTEM_INFO system{};
  GetSystemInfo(&system);
  return system.dwPageSize;
}

void* mapPages(size_t bytes) {
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void guardPages(void* start, size_t bytes) {
  DWORD previous = 0;
  VirtualProtect(start, bytes, PAGE_NOACCESS, &previous);
}

void unmapPages(void* start, size_t) { VirtualFree(start, 0, MEM_RELEASE); }

// The C runtime has no aligned_alloc: its aligned blocks go back through
// _aligned_free.
void* allocateAligned(size_t alignment, size_t bytes) { return _aligned_malloc(bytes, alignment); }

void releaseAligned(void* block) { _aligned_free(block); }

}  // namespace korvex::runner
