#include "tool/framed_picture.h"

#include <algorithm>
#include <cstring>

namespace korvex::tool {
namespace {

constexpr size_t kFreeRecordBytes = sizeof(PixelRecord::other);

uint8_t* freeBytes(PixelRecord& record) { return reinterpret_cast<uint8_t*>(record.other); }
const uint8_t* freeBytes(const PixelRecord& record) { return reinterpret_cast<const uint8_t*>(record.other); }

}  // namespace

bool FramedPicture::takesRows(const PngImage& image) {
  grid_ = picture::SampleGrid{nullptr,
                              image.width,
                              1,
                              image.rowBytes,
                              image.channels,
                              image.depth,
                              image.colour() ? picture::LumaSource::kRgb : picture::LumaSource::kChannel0};
  pixelBytes_ = static_cast<size_t>(image.channels) * (image.depth / 8);
  keptBytes_ = std::min(pixelBytes_, kFreeRecordBytes);
  const size_t pixels = static_cast<size_t>(image.width) * image.height;
  rest_.assign((pixelBytes_ - keptBytes_) * pixels, 0);
  frame_ = &filter_.frame(image.width, image.height);
  return true;
}

picture::SampleGrid FramedPicture::rowGrid(uint8_t* samples) const {
  picture::SampleGrid row = grid_;
  row.data = samples;
  return row;
}

void FramedPicture::takeRow(int32_t y, const uint8_t* samples) {
  PixelRecord* records = frame_->row(y);
  picture::lumaToModule(rowGrid(const_cast<uint8_t*>(samples)), records, frame_->pitch());
  const size_t restBytes = pixelBytes_ - keptBytes_;
  uint8_t* rest = rest_.data() + static_cast<size_t>(y) * grid_.width * restBytes;
  for (int32_t x = 0; x < grid_.width; ++x, samples += pixelBytes_, rest += restBytes) {
    std::memcpy(freeBytes(records[x]), samples, keptBytes_);
    if (restBytes > 0) std::memcpy(rest, samples + keptBytes_, restBytes);
  }
}

void FramedPicture::sharpen(const PngImage& image) {
  colourKey_.emplace(image);
  if (colourKey_->active()) before_.resize(image.rowBytes);
  filter_.sharpenFrame();
}

void FramedPicture::giveRow(int32_t y, uint8_t* samples) {
  const PixelRecord* records = frame_->row(y);
  const size_t restBytes = pixelBytes_ - keptBytes_;
  const uint8_t* rest = rest_.data() + static_cast<size_t>(y) * grid_.width * restBytes;
  uint8_t* pixel = samples;
  for (int32_t x = 0; x < grid_.width; ++x, pixel += pixelBytes_, rest += restBytes) {
    std::memcpy(pixel, freeBytes(records[x]), keptBytes_);
    if (restBytes > 0) std::memcpy(pixel + keptBytes_, rest, restBytes);
  }
  if (colourKey_->active()) std::memcpy(before_.data(), samples, grid_.rowBytes);
  const uint64_t changed = picture::lumaFromModule(rowGrid(samples), records, frame_->pitch());
  if (y == countedRows_) {
    changed_ += changed;
    ++countedRows_;
  }
  colourKey_->restoreRow(before_.data(), samples, grid_.width);
}

}  // namespace korvex::tool
