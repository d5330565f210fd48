// One instance of a native filter: its settings, and its own frame buffer
// for the module, sized by the frames it is given. Frames go through the
// module shared by every instance in the process (shared_module.h), so an
// instance may be handed frames on several threads at once.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "in_place/luma_view.h"
#include "in_place/settings.h"
#include "runner/frame_buffer.h"

namespace korvex::in_place {

// What became of a frame: sharpened, or left as it came and why.
struct Outcome {
  bool sharpened = false;
  std::string error;
};

// An R'G'B' picture, channels 0 to 2 as R, G and B and any further channel
// (alpha) never touched.
struct RgbPicture {
  const uint8_t* in = nullptr;
  uint8_t* out = nullptr;  // may be in
  int32_t width = 0;
  int32_t height = 0;
  size_t rowBytes = 0;  // of both
  int channels = 4;     // 3 or 4
  int depth = 8;        // significant bits, 8 to 16; more than 8 takes 16-bit little-endian words
};

class Sharpener {
 public:
  // At the sliders' defaults. Starts no thread and attaches nothing.
  Sharpener();
  ~Sharpener();
  Sharpener(const Sharpener&) = delete;
  Sharpener& operator=(const Sharpener&) = delete;

  // A host's value for a slider, bounded by boundedSetting.
  void set(int slider, double value);
  Settings settings() const;

  // Takes the frame buffer for frames of this size now, rather than at the
  // first such frame: before the instance is handed to other threads.
  // Throws when it cannot be had.
  void reserve(int32_t width, int32_t height);

  // The view's Y sharpened in place, exactly as the tool's Y4M path does at
  // that depth; nothing else is written. With the held settings, or with
  // these for this frame alone.
  Outcome sharpenLuma(const LumaView& view);
  Outcome sharpenLuma(const LumaView& view, const Settings& settings);

  // The picture into out, with its BT.601 luma sharpened and the change
  // added to R, G and B alike, as the frei0r plug-in does. Where the frame
  // cannot be sharpened, out gets the picture as it came.
  Outcome sharpenRgb(const RgbPicture& picture);
  Outcome sharpenRgb(const RgbPicture& picture, const Settings& settings);

 private:
  Outcome throughModule(const picture::SampleGrid& grid, const Settings& settings, const RgbPicture* copy);
  runner::FrameBuffer& frameLocked(int32_t width, int32_t height);

  std::atomic<int32_t> settings_[kSliderCount];
  std::unique_ptr<runner::FrameBuffer> frame_;  // touched only in the shared module's turn
};

}  // namespace korvex::in_place
