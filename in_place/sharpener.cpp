#include "in_place/sharpener.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "in_place/shared_module.h"
#include "in_place/through_module.h"

namespace korvex::in_place {
namespace {

constexpr int kRgbChannels = 3;
constexpr int kRgbaChannels = 4;

constexpr int kMinimumDepth = 8;
constexpr int kWordBits = 16;

// The bytes of a row's samples.
size_t rowSpanOf(const RgbPicture& picture) {
  return static_cast<size_t>(picture.width) * picture.channels * (picture.depth > kMinimumDepth ? 2 : 1);
}

// The bytes from a picture's first sample to its last.
size_t spanOf(const RgbPicture& picture) {
  return picture.rowBytes * (picture.height - 1) + rowSpanOf(picture);
}

std::string rgbProblem(const RgbPicture& picture) {
  if (picture.in == nullptr || picture.out == nullptr) return "no samples";
  if (picture.width < 1 || picture.height < 1)
    return "a picture of " + std::to_string(picture.width) + "x" + std::to_string(picture.height);
  if (picture.channels != kRgbChannels && picture.channels != kRgbaChannels)
    return std::to_string(picture.channels) + " channels a pixel";
  if (picture.depth < kMinimumDepth || picture.depth > kWordBits)
    return std::to_string(picture.depth) + "-bit samples";
  if (picture.rowBytes < rowSpanOf(picture)) return "rows of " + std::to_string(picture.rowBytes) + " bytes";
  return {};
}

struct CopyRequest {
  const uint8_t* from;
  uint8_t* to;
  size_t bytes;
};

void copyBand(int32_t index, int32_t count, void* context) {
  const CopyRequest& request = *static_cast<const CopyRequest*>(context);
  const size_t begin = request.bytes * index / count;
  const size_t end = request.bytes * (index + 1) / count;
  std::memcpy(request.to + begin, request.from + begin, end - begin);
}

// in to out, on the pool where one is given and the two do not overlap.
void copyPicture(const RgbPicture& picture, runner::ThreadPool* pool) {
  if (picture.in == picture.out) return;
  const size_t bytes = spanOf(picture);
  const bool apart = picture.in + bytes <= picture.out || picture.out + bytes <= picture.in;
  if (pool != nullptr && apart) {
    CopyRequest request{picture.in, picture.out, bytes};
    pool->run(pool->threads(), &copyBand, &request);
  } else {
    std::memmove(picture.out, picture.in, bytes);
  }
}

}  // namespace

Sharpener::Sharpener() {
  const Settings defaults = defaultSettings();
  for (int i = 0; i < kSliderCount; ++i) settings_[i] = defaults[i];
  SharedModule::get().enter();
}

Sharpener::~Sharpener() { SharedModule::get().leave(); }

void Sharpener::set(int slider, double value) {
  settings_[slider] = boundedSetting(slider, value, settings_[slider]);
}

Settings Sharpener::settings() const {
  Settings settings{};
  for (int i = 0; i < kSliderCount; ++i) settings[i] = settings_[i];
  return settings;
}

void Sharpener::reserve(int32_t width, int32_t height) { frameLocked(width, height); }

runner::FrameBuffer& Sharpener::frameLocked(int32_t width, int32_t height) {
  return frameOfSize(frame_, width, height);
}

Outcome Sharpener::sharpenLuma(const LumaView& view) { return sharpenLuma(view, settings()); }

Outcome Sharpener::sharpenLuma(const LumaView& view, const Settings& settings) {
  const std::string problem = viewProblem(view);
  if (!problem.empty()) return Outcome{false, "cannot sharpen " + problem};
  return throughModule(sampleGridOf(view), settings, nullptr);
}

Outcome Sharpener::sharpenRgb(const RgbPicture& picture) { return sharpenRgb(picture, settings()); }

Outcome Sharpener::sharpenRgb(const RgbPicture& picture, const Settings& settings) {
  const std::string problem = rgbProblem(picture);
  if (!problem.empty()) return Outcome{false, "cannot sharpen " + problem};
  const picture::SampleGrid grid{picture.out,      picture.width, picture.height,           picture.rowBytes,
                                 picture.channels, picture.depth, picture::LumaSource::kRgb};
  return throughModule(grid, settings, &picture);
}

// copy: a picture to bring from its input to the grid first.
Outcome Sharpener::throughModule(const picture::SampleGrid& grid, const Settings& settings,
                                 const RgbPicture* copy) {
  const SharedModule::Turn turn = SharedModule::get().turn();
  runner::FilterHost* host = turn.host();
  if (host == nullptr) {
    if (copy != nullptr) copyPicture(*copy, nullptr);
    return Outcome{false, turn.error()};
  }
  if (copy != nullptr) copyPicture(*copy, &host->pool());
  std::copy(settings.begin(), settings.end(), host->settings());
  host->updateSettings();
  runner::FrameBuffer* frame = nullptr;
  try {
    frame = &frameLocked(grid.width, grid.height);
  } catch (const std::bad_alloc&) {
    return Outcome{
        false, "no memory for a frame of " + std::to_string(grid.width) + "x" + std::to_string(grid.height)};
  }
  if (!sharpenThroughModule(*host, *frame, grid))
    return Outcome{false, "the module failed a frame of " + std::to_string(grid.width) + "x" +
                              std::to_string(grid.height)};
  return Outcome{true, {}};
}

}  // namespace korvex::in_place
