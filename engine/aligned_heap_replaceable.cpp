#include "engine/aligned_heap.h"

namespace korvex {
namespace {

AlignedHeap heap = {systemAlignedAllocate, systemAlignedRelease};

}  // namespace

void* alignedMalloc(size_t size, size_t alignment) { return heap.allocate(size, alignment); }
void alignedFree(void* block) { heap.release(block); }

AlignedHeap replaceAlignedHeap(AlignedHeap replacement) {
  const AlignedHeap previous = heap;
  heap = replacement;
  return previous;
}

}  // namespace korvex
