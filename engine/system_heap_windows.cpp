#include <malloc.h>

#include "engine/aligned_heap.h"

namespace korvex {

void* systemAlignedAllocate(size_t size, size_t alignment) { return _aligned_malloc(size, alignment); }
void systemAlignedRelease(void* block) { _aligned_free(block); }

}  // namespace korvex
