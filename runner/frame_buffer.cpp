/*
 * Allocates frame memory: HostBlock owns either an aligned heap block or mapped pages whose last
 * byte sits just before an inaccessible page. FrameBuffer sizes two blocks, the PixelRecord edit
 * buffer and the scratch buffer for the module's float plane, and points its FrameRecord at both.
 */
#include "runner/frame_buffer.h"

#include <algorithm>
#include <new>

#include "runner/host_memory.h"

namespace korvex::runner {
namespace {

constexpr size_t kPlaneAlignment = 16;

}  // namespace

HostBlock::HostBlock(size_t bytes, BlockEnd end) : size_(bytes) {
  if (end == BlockEnd::kOpen) {
    data_ = static_cast<uint8_t*>(
        allocateAligned(kPlaneAlignment, (std::max<size_t>(bytes, 1) + 15) & ~size_t{15}));
    if (data_ == nullptr) throw std::bad_alloc();
    return;
  }
  const size_t page = systemPageSize();
  const size_t usable = (bytes + page - 1) / page * page;
  mappingSize_ = usable + page;
  mapping_ = mapPages(mappingSize_);
  if (mapping_ == nullptr) throw std::bad_alloc();
  uint8_t* guard = static_cast<uint8_t*>(mapping_) + usable;
  guardPages(guard, page);
  // With 4096-byte pages, 5000 bytes map 12288: the guard starts at 8192 and data_ at 3192.
  data_ = guard - bytes;
}

HostBlock::~HostBlock() { release(); }

HostBlock::HostBlock(HostBlock&& other) noexcept { *this = std::move(other); }

HostBlock& HostBlock::operator=(HostBlock&& other) noexcept {
  if (this != &other) {
    release();
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(mapping_, other.mapping_);
    std::swap(mappingSize_, other.mappingSize_);
  }
  return *this;
}

void HostBlock::release() {
  if (mapping_ != nullptr)
    unmapPages(mapping_, mappingSize_);
  else
    releaseAligned(data_);
  data_ = nullptr;
  mapping_ = nullptr;
  size_ = 0;
}

int64_t planePitchFor(int32_t width) {
  return width > 0 ? (static_cast<int64_t>(width) + 7) & ~int64_t{7} : 0;
}

FrameBuffer::FrameBuffer(const FrameLayout& layout) {
  const int32_t width = std::max(layout.width, 0);
  const int32_t height = std::max(layout.height, 0);
  const int32_t pitch = layout.pitch > 0 ? layout.pitch : width;
  // The edit buffer ends with the last pixel of the last row.
  const size_t pixels = height == 0 ? 0 : static_cast<size_t>(height - 1) * pitch + width;
  const BlockEnd end = layout.guarded ? BlockEnd::kGuarded : BlockEnd::kOpen;
  edit_ = HostBlock(pixels * sizeof(PixelRecord), end);

  // The module lays its plane at the first 16-byte boundary of the scratch
  // buffer; the plane ends where the buffer does.
  const uint32_t offset = layout.tempOffset % kPlaneAlignment;
  // Offset 4 gives a lead of 12 bytes to the next boundary; offset 0 gives none.
  const size_t lead = (kPlaneAlignment - offset) % kPlaneAlignment;
  const size_t plane = static_cast<size_t>(planePitchFor(width)) * height * sizeof(float);
  const size_t tempSize = plane + lead;
  if (layout.guarded) {
    // data_ lies plane + lead bytes before the page-aligned guard. The plane is a multiple of 32
    // bytes, since pitches round up to 8 floats, so the start is offset past a 16-byte boundary
    // and the plane ends at the guard.
    tempBlock_ = HostBlock(tempSize, BlockEnd::kGuarded);
    tempStart_ = tempBlock_.data();
  } else {
    // The extra 16 bytes leave room for starting offset bytes into the 16-aligned block.
    tempBlock_ = HostBlock(tempSize + kPlaneAlignment, BlockEnd::kOpen);
    tempStart_ = tempBlock_.data() + offset;
  }

  record_.editBuffer = edit_.data();
  record_.tempBuffer = tempStart_;
  record_.width = layout.width;
  record_.height = layout.height;
  record_.pitch = pitch;
}

}  // namespace korvex::runner
