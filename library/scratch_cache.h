// Frame-sized scratch for the frames in flight, shared by the contexts that
// use it. A frame takes a block when it starts and gives it back when it is
// done; the cache keeps a few given-back blocks for the next frames (a
// stream of frames of one size costs no heap traffic) and releases the rest,
// so that what it holds is bounded whatever the number of contexts.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "korvex/korvex.h"

namespace korvex::library {

class ScratchCache {
 public:
  static constexpr size_t kAlignment = 64;
  // Blocks kept once given back: enough for a frame on each of a few
  // threads of a host, which decode, filter and encode frames at once.
  static constexpr size_t kKeptBlocks = 4;

  // kept: how many given-back blocks to keep (0: none, every block goes
  // back to the allocator at once).
  ScratchCache(const korvex_allocator& allocator, size_t kept);
  ~ScratchCache();
  ScratchCache(const ScratchCache&) = delete;
  ScratchCache& operator=(const ScratchCache&) = delete;

  // A block of at least bytes, aligned to kAlignment, or null.
  void* take(size_t bytes);
  void giveBack(void* block);

  // What it keeps between frames, for tests and benchmarks.
  size_t keptBytes();

 private:
  struct Block {
    void* memory;
    size_t bytes;
  };

  korvex_allocator allocator_;
  size_t kept_;
  std::mutex lock_;
  std::vector<Block> idle_;  // kept, most recently given back last
  std::vector<Block> lent_;
};

// The system's aligned heap as an allocator.
const korvex_allocator& systemAllocator();

}  // namespace korvex::library
