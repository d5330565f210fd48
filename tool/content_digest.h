// A 64-bit digest of bytes, the same on every target and however the bytes
// are split between calls: what an output records of the input it was made
// from. It tells inputs apart; it is no defence against a forger.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvex::tool {

class ContentDigest {
 public:
  void add(const uint8_t* data, size_t size);
  void add(const std::string& text) { add(reinterpret_cast<const uint8_t*>(text.data()), text.size()); }
  // Sixteen lower-case hexadecimal digits.
  std::string hex() const;

 private:
  void addWord(uint64_t word);

  uint64_t state_ = 0xcbf29ce484222325u;  // FNV-1a's offset basis
  uint64_t length_ = 0;
  uint8_t pending_[8] = {};  // bytes of a word not yet whole
  size_t pendingBytes_ = 0;
};

}  // namespace korvex::tool
