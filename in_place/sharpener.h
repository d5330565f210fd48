// One instance of a native filter: a libkorvex context with its settings.
// It holds nothing frame-sized: the scratch of a frame comes from the
// library's shared cache while the frame runs. Frames of an instance may
// come on several threads at once, and frames of all instances run at once
// on the library's one pool.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "in_place/luma_view.h"
#include "in_place/settings.h"

struct korvex_context;

namespace korvex::in_place {

// What became of a frame: sharpened, or left as it came and why.
struct Outcome {
  bool sharpened = false;
  std::string error;
};

// An R'G'B' picture, channels 0 to 2 as R, G and B (or B, G and R) and any
// further channel (alpha, padding) never touched. 8-bit samples, or 16-bit
// words in the machine's byte order when depth is above 8.
struct RgbPicture {
  const uint8_t* in = nullptr;
  uint8_t* out = nullptr;  // may be in
  int32_t width = 0;
  int32_t height = 0;
  size_t rowBytes = 0;  // of both
  int channels = 4;     // 3 or 4
  bool blueFirst = false;
  int depth = 8;
};

// How a frame's rows are sharpened: as one picture, or as the two fields of
// an interlaced frame apart.
enum class Scan { kProgressive, kInterlaced };

class Sharpener {
 public:
  // At the sliders' defaults. Starts no thread and takes no frame memory.
  Sharpener();
  ~Sharpener();
  Sharpener(const Sharpener&) = delete;
  Sharpener& operator=(const Sharpener&) = delete;

  // A host's value for a slider, bounded as boundedSetting says; returns
  // what was done to it, for the host's log.
  Bounded set(int slider, double value);
  Settings settings() const;

  // The view's Y sharpened in place, exactly as the tool's Y4M path does at
  // that depth; nothing else is written. With the held settings, or with
  // these for this frame alone.
  Outcome sharpenLuma(const LumaView& view, Scan scan = Scan::kProgressive);
  Outcome sharpenLuma(const LumaView& view, const Settings& settings, Scan scan = Scan::kProgressive);

  // The picture into out, with its BT.601 luma sharpened and the change
  // added to R, G and B alike, as the frei0r plug-in does. Where the frame
  // cannot be sharpened, out gets the picture as it came.
  Outcome sharpenRgb(const RgbPicture& picture, Scan scan = Scan::kProgressive);
  Outcome sharpenRgb(const RgbPicture& picture, const Settings& settings, Scan scan = Scan::kProgressive);

 private:
  Outcome outcomeOf(int error) const;

  korvex_context* context_ = nullptr;
  std::string openError_;  // why there is no context
};

// A host's notices, each kind said once per instance: a value that was not a
// number, a value bounded, a frame that passed unsharpened, a format
// converted. Any thread may ask.
class NoticeOnce {
 public:
  enum Kind { kNotANumber, kBounded, kUnsharpened, kConverted };
  // True the first time for a kind, false ever after.
  bool first(Kind kind) {
    const unsigned bit = 1u << kind;
    return (said_.fetch_or(bit) & bit) == 0;
  }

 private:
  std::atomic<unsigned> said_{0};
};

}  // namespace korvex::in_place
