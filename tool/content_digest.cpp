#include "tool/content_digest.h"

#include <cstdio>

namespace korvex::tool {
namespace {

constexpr uint64_t kPrime = 0x100000001b3u;  // FNV's 64-bit prime

// Little-endian on every target, whatever its own byte order.
uint64_t wordAt(const uint8_t* bytes) {
  uint64_t word = 0;
  for (int i = 7; i >= 0; --i) word = word << 8 | bytes[i];
  return word;
}

}  // namespace

// FNV-1a taken a word at a time, eight times fewer multiplications than a
// byte at a time; the shift lets a word's high bytes reach the low ones.
void ContentDigest::addWord(uint64_t word) {
  state_ = (state_ ^ word) * kPrime;
  state_ ^= state_ >> 29;
}

void ContentDigest::add(const uint8_t* data, size_t size) {
  length_ += size;
  while (size > 0 && pendingBytes_ > 0) {
    pending_[pendingBytes_++] = *data++;
    --size;
    if (pendingBytes_ == sizeof pending_) {
      addWord(wordAt(pending_));
      pendingBytes_ = 0;
    }
  }
  for (; size >= sizeof pending_; data += sizeof pending_, size -= sizeof pending_) addWord(wordAt(data));
  for (; size > 0; --size) pending_[pendingBytes_++] = *data++;
}

std::string ContentDigest::hex() const {
  // The last bytes and the length close it, so that bytes that end in zeros
  // differ from the same bytes without them.
  uint8_t last[8] = {};
  for (size_t i = 0; i < pendingBytes_; ++i) last[i] = pending_[i];
  uint64_t value = state_;
  value = (value ^ wordAt(last)) * kPrime;
  value = (value ^ length_) * kPrime;
  value ^= value >> 32;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace korvex::tool
