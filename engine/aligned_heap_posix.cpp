#include <cstdlib>

#include "engine/aligned_heap.h"

namespace korvex {
namespace {

void* systemAllocate(size_t size, size_t alignment) {
  void* block = nullptr;
  // posix_memalign, unlike aligned_alloc, takes any size.
  return posix_memalign(&block, alignment, size == 0 ? 1 : size) == 0 ? block : nullptr;
}

void systemRelease(void* block) { free(block); }

AlignedHeap heap = {systemAllocate, systemRelease};

}  // namespace

void* alignedMalloc(size_t size, size_t alignment) { return heap.allocate(size, alignment); }
void alignedFree(void* block) { heap.release(block); }

AlignedHeap replaceAlignedHeap(AlignedHeap replacement) {
  const AlignedHeap previous = heap;
  heap = replacement;
  return previous;
}

}  // namespace korvex
