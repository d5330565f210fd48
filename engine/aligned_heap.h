// The aligned heap: the only part of the module that knows which operating
// system it runs on. Windows gives it to us as _aligned_malloc/_aligned_free;
// elsewhere a small layer over the C library stands in for them.
#pragma once

#include <cstddef>

namespace korvex {

void* alignedMalloc(size_t size, size_t alignment);
void alignedFree(void* block);

#if !defined(_WIN32)
// Tests put their own allocator in place to count calls and sizes, or to fail.
struct AlignedHeap {
  void* (*allocate)(size_t size, size_t alignment);
  void (*release)(void* block);
};
// Installs heap and returns the one it replaces.
AlignedHeap replaceAlignedHeap(AlignedHeap heap);
#endif

}  // namespace korvex
