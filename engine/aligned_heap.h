// The aligned heap: the only part of the module that knows which operating
// system it runs on. The Windows DLL calls _aligned_malloc/_aligned_free
// directly (aligned_heap_windows.cpp); every other build of the engine goes
// through a replaceable layer (aligned_heap_replaceable.cpp) over the
// system's aligned allocation.
#pragma once

#include <cstddef>

namespace korvex {

void* alignedMalloc(size_t size, size_t alignment);
void alignedFree(void* block);

// Tests put their own allocator in place to count calls and sizes, or to fail.
struct AlignedHeap {
  void* (*allocate)(size_t size, size_t alignment);
  void (*release)(void* block);
};
// Installs heap and returns the one it replaces.
AlignedHeap replaceAlignedHeap(AlignedHeap heap);

// What the replaceable layer starts with: posix_memalign, or _aligned_malloc
// (system_heap_windows.cpp).
void* systemAlignedAllocate(size_t size, size_t alignment);
void systemAlignedRelease(void* block);

}  // namespace korvex
