#include "library/scratch_cache.h"

#include <algorithm>

#include "engine/aligned_heap.h"

namespace korvex::library {
namespace {

void* systemAllocate(void*, size_t size, size_t alignment) { return systemAlignedAllocate(size, alignment); }
void systemRelease(void*, void* block) { systemAlignedRelease(block); }

}  // namespace

const korvex_allocator& systemAllocator() {
  static const korvex_allocator allocator{nullptr, systemAllocate, systemRelease};
  return allocator;
}

ScratchCache::ScratchCache(const korvex_allocator& allocator, size_t kept) : allocator_(allocator), kept_(kept) {}

ScratchCache::~ScratchCache() {
  for (const Block& block : idle_) allocator_.release(allocator_.user, block.memory);
}

void* ScratchCache::take(size_t bytes) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    // The smallest kept block that is large enough.
    auto best = idle_.end();
    for (auto block = idle_.begin(); block != idle_.end(); ++block)
      if (block->bytes >= bytes && (best == idle_.end() || block->bytes < best->bytes)) best = block;
    if (best != idle_.end()) {
      lent_.push_back(*best);
      idle_.erase(best);
      return lent_.back().memory;
    }
    // None fits: those kept go back first, so that a change of size does
    // not hold the old size's blocks beside the new ones.
    for (const Block& block : idle_) allocator_.release(allocator_.user, block.memory);
    idle_.clear();
  }
  void* memory = allocator_.allocate(allocator_.user, bytes, kAlignment);
  if (memory == nullptr) return nullptr;
  std::lock_guard<std::mutex> guard(lock_);
  lent_.push_back(Block{memory, bytes});
  return memory;
}

void ScratchCache::giveBack(void* memory) {
  std::lock_guard<std::mutex> guard(lock_);
  const auto block = std::find_if(lent_.begin(), lent_.end(), [&](const Block& b) { return b.memory == memory; });
  if (block == lent_.end()) return;
  const Block returned = *block;
  lent_.erase(block);
  if (kept_ == 0) {
    allocator_.release(allocator_.user, returned.memory);
    return;
  }
  idle_.push_back(returned);
  if (idle_.size() > kept_) {
    allocator_.release(allocator_.user, idle_.front().memory);
    idle_.erase(idle_.begin());
  }
}

size_t ScratchCache::keptBytes() {
  std::lock_guard<std::mutex> guard(lock_);
  size_t bytes = 0;
  for (const Block& block : idle_) bytes += block.bytes;
  return bytes;
}

}  // namespace korvex::library
