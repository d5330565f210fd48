// Pushes a frame out of every cache level between runs, for timing a filter
// on a frame that comes from memory rather than from the copy just made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvex::bench {

class CacheEviction {
 public:
  // Well past the last-level cache of any machine we run on.
  static constexpr size_t kBytes = size_t{512} << 20;

  CacheEviction() : buffer_(kBytes / sizeof(uint64_t)) {}

  void evict() {
    ++round_;
    uint64_t sum = 0;
    for (uint64_t& word : buffer_) {
      word += round_;
      sum += word;
    }
    sink_ = sum;  // kept, so the writes stay too
  }

 private:
  std::vector<uint64_t> buffer_;
  uint64_t round_ = 0;
  volatile uint64_t sink_ = 0;
};

}  // namespace korvex::bench
