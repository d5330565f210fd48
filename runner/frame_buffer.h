// A frame as a host lays it out for the module: the edit buffer of pitch
// pixels per row, the scratch buffer the module puts its luma plane into, and
// the FrameRecord that points at both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "host/records.h"

namespace korvex::runner {

// A block of host memory. A guarded block ends exactly where an inaccessible
// page begins, so that a read or write past its end faults.
enum class BlockEnd { kOpen, kGuarded };

class HostBlock {
 public:
  HostBlock() = default;
  HostBlock(size_t bytes, BlockEnd end);
  ~HostBlock();
  HostBlock(HostBlock&& other) noexcept;
  HostBlock& operator=(HostBlock&& other) noexcept;

  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  void release();
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  void* mapping_ = nullptr;
  size_t mappingSize_ = 0;
};

struct FrameLayout {
  int32_t width = 0;
  int32_t height = 0;
  int32_t pitch = 0;        // 0: the width
  uint32_t tempOffset = 0;  // where the scratch buffer starts past a 16-byte boundary
  bool guarded = false;     // buffers end at an inaccessible page
};

// Floats per plane row the module uses for a frame of this width.
int64_t planePitchFor(int32_t width);

class FrameBuffer {
 public:
  explicit FrameBuffer(const FrameLayout& layout);

  int32_t width() const { return record_.width; }
  int32_t height() const { return record_.height; }
  int32_t pitch() const { return record_.pitch; }
  PixelRecord* row(int32_t y) { return pixels() + static_cast<ptrdiff_t>(y) * record_.pitch; }
  const PixelRecord* row(int32_t y) const { return pixels() + static_cast<ptrdiff_t>(y) * record_.pitch; }
  PixelRecord* pixels() const { return reinterpret_cast<PixelRecord*>(edit_.data()); }
  size_t pixelCount() const { return edit_.size() / sizeof(PixelRecord); }
  uint8_t* temp() const { return tempStart_; }
  FrameRecord& record() { return record_; }

 private:
  HostBlock edit_;
  HostBlock tempBlock_;
  uint8_t* tempStart_ = nullptr;
  FrameRecord record_{};
};

}  // namespace korvex::runner
