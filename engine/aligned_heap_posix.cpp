#include <cstdlib>

#include "engine/aligned_heap.h"

namespace korvex {

void* systemAlignedAllocate(size_t size, size_t alignment) {
  void* block = nullptr;
  // posix_memalign, unlike aligned_alloc, takes any size.
  return posix_memalign(&block, alignment, size == 0 ? 1 : size) == 0 ? block : nullptr;
}

void systemAlignedRelease(void* block) { free(block); }

}  // namespace korvex
