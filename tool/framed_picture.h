// A PNG picture held in the module's frame from its decoding to its
// encoding: each pixel's luma on the module's scale, and its own samples in
// the two components of the record that the module leaves alone, so that no
// copy of the picture stays beside the frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "tool/module_filter.h"
#include "tool/png_image.h"

namespace korvex::tool {

class FramedPicture : public PngRowTarget, public PngRowSource {
 public:
  explicit FramedPicture(ModuleFilter& filter) : filter_(filter) {}

  bool takesRows(const PngImage& image) override;
  void takeRow(int32_t y, const uint8_t* samples) override;
  // Whether the picture's rows went into the frame.
  bool holds() const { return frame_ != nullptr; }
  // Once the whole picture is read (its chunks with it).
  void sharpen(const PngImage& image);
  // Row y sharpened: its own samples carrying the module's change of luma.
  void giveRow(int32_t y, uint8_t* samples) override;
  // The pixels changed in the rows given so far, each row counted once
  // however often it is given.
  uint64_t changed() const { return changed_; }

 private:
  picture::SampleGrid rowGrid(uint8_t* samples) const;

  ModuleFilter& filter_;
  runner::FrameBuffer* frame_ = nullptr;
  picture::SampleGrid grid_;  // the picture's layout, without samples
  size_t pixelBytes_ = 0;
  size_t keptBytes_ = 0;  // of each pixel's samples, in its record
  // The samples past the first keptBytes_ of every pixel (16-bit R'G'B'
  // with or without alpha): two or four bytes a pixel.
  std::vector<uint8_t> rest_;
  std::optional<ColourKeyGuard> colourKey_;
  std::vector<uint8_t> before_;  // a row as read, for the colour key
  uint64_t changed_ = 0;
  int32_t countedRows_ = 0;  // rows 0 to this one less are in changed_
};

}  // namespace korvex::tool
