// The tuning page's host: the module linked into the WebAssembly build and
// driven through its table and hooks, as the tool and the frei0r plug-in
// drive it. The page's worker calls these functions; pictures are RGBA, as
// the browser decodes them, and go through the same conversion as the
// plug-in's frames, so the page shows what the tool writes.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/sliders.h"
#include "picture/luma_transfer.h"
#include "runner/filter_host.h"
#include "scene/demo_scene.h"

namespace korvex::page {
namespace {

constexpr int kRgbaBytes = 4;
constexpr int kSampleDepth = 8;  // the browser hands over 8-bit samples
constexpr uint8_t kOpaque = 255;

struct Picture {
  std::vector<uint8_t> original;
  std::vector<uint8_t> sharpened;
  std::unique_ptr<runner::FrameBuffer> frame;
  int32_t width = 0;
  int32_t height = 0;
};

std::unique_ptr<runner::FilterHost> host;
std::string hostError;
Picture current;
Picture incoming;  // filled by the page before it replaces the current one

picture::SampleGrid gridOf(std::vector<uint8_t>& rgba, int32_t width, int32_t height) {
  return picture::SampleGrid{rgba.data(),
                             width,
                             height,
                             static_cast<size_t>(width) * kRgbaBytes,
                             kRgbaBytes,
                             kSampleDepth,
                             picture::LumaSource::kRgb};
}

}  // namespace
}  // namespace korvex::page

using namespace korvex;
using namespace korvex::page;

extern "C" {

// One thread: RunParallel runs every worker call on the page's worker, in
// index order. Returns 0 with korvexPageError() set when the module is unfit.
EMSCRIPTEN_KEEPALIVE int korvexPageOpen() {
  if (host) return 1;
  runner::HostOptions options;
  options.threads = 1;
  host = runner::FilterHost::attach(&GetFilterTable, options, hostError);
  return host ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const char* korvexPageError() { return hostError.c_str(); }

// The module's own strings, still Shift-JIS: the page decodes them.
EMSCRIPTEN_KEEPALIVE const char* korvexPageName() { return host->name().c_str(); }
EMSCRIPTEN_KEEPALIVE const char* korvexPageInformation() { return host->information().c_str(); }
EMSCRIPTEN_KEEPALIVE int korvexPageSliderCount() { return static_cast<int>(host->sliders().size()); }
EMSCRIPTEN_KEEPALIVE const char* korvexPageSliderLabel(int i) { return host->sliders()[i].label.c_str(); }
EMSCRIPTEN_KEEPALIVE int32_t korvexPageSliderDefault(int i) { return host->sliders()[i].defaultValue; }
EMSCRIPTEN_KEEPALIVE int32_t korvexPageSliderMinimum(int i) { return host->sliders()[i].minimum; }
EMSCRIPTEN_KEEPALIVE int32_t korvexPageSliderMaximum(int i) { return host->sliders()[i].maximum; }
// What the table does not say: each slider's option name, English name,
// meaning and unit, as the tool and the plug-in give them.
EMSCRIPTEN_KEEPALIVE const char* korvexPageSliderOption(int i) { return kSliders[i].option; }
EMSCRIPTEN_KEEPALIVE const char* korvexPageSliderName(int i) { return kSliders[i].name; }
EMSCRIPTEN_KEEPALIVE const char* korvexPageSliderMeaning(int i) { return kSliders[i].meaning; }
EMSCRIPTEN_KEEPALIVE const char* korvexPageSliderUnit(int i) { return kSliders[i].unit; }

// Room for an RGBA picture that the page copies in; the current picture
// stays until korvexPageAccept().
EMSCRIPTEN_KEEPALIVE uint8_t* korvexPageReserve(int32_t width, int32_t height) {
  incoming = Picture{};
  if (width <= 0 || height <= 0) return nullptr;
  // A failed allocation throws out to the worker, which says so; the
  // current picture is left as it was.
  const size_t bytes = static_cast<size_t>(width) * height * kRgbaBytes;
  incoming.original.resize(bytes);
  incoming.sharpened.resize(bytes);
  incoming.frame = std::make_unique<runner::FrameBuffer>(runner::FrameLayout{width, height});
  // The module touches luma only: the other two words stay zero.
  std::memset(static_cast<void*>(incoming.frame->pixels()), 0,
              incoming.frame->pixelCount() * sizeof(PixelRecord));
  incoming.width = width;
  incoming.height = height;
  return incoming.original.data();
}

EMSCRIPTEN_KEEPALIVE void korvexPageAccept() {
  current = std::move(incoming);
  incoming = Picture{};
}

// The demo scene of `korvex demo`, as an opaque RGBA picture in the current
// one's place. Returns its pixels.
EMSCRIPTEN_KEEPALIVE uint8_t* korvexPageDemo() {
  const scene::RgbPicture scene = scene::demoScene();
  uint8_t* rgba = korvexPageReserve(scene.width, scene.height);
  if (rgba == nullptr) return nullptr;
  for (size_t p = 0; p < static_cast<size_t>(scene.width) * scene.height; ++p) {
    std::memcpy(rgba + p * kRgbaBytes, scene.pixels.data() + p * 3, 3);
    rgba[p * kRgbaBytes + 3] = kOpaque;
  }
  korvexPageAccept();
  return current.original.data();
}

EMSCRIPTEN_KEEPALIVE int32_t korvexPageWidth() { return current.width; }
EMSCRIPTEN_KEEPALIVE int32_t korvexPageHeight() { return current.height; }

// Sharpens the current picture at these settings, as the frei0r plug-in
// sharpens an RGBA frame: the luma in, UpdateSettings, ProcessFrame, the
// luma's change back onto R, G and B. Returns the sharpened RGBA pixels.
EMSCRIPTEN_KEEPALIVE uint8_t* korvexPageSharpen(int32_t amount, int32_t range, int32_t threshold) {
  if (!current.frame) return nullptr;
  const picture::SampleGrid source = gridOf(current.original, current.width, current.height);
  const picture::SampleGrid target = gridOf(current.sharpened, current.width, current.height);
  picture::lumaToModule(source, *current.frame);
  int32_t* settings = host->settings();
  settings[kAmount] = amount;
  settings[kRange] = range;
  settings[kThreshold] = threshold;
  host->updateSettings();
  const bool sharpened = host->processFrame(*current.frame) != 0;
  std::copy(current.original.begin(), current.original.end(), current.sharpened.begin());
  if (sharpened) picture::lumaFromModule(target, *current.frame);
  return current.sharpened.data();
}

}  // extern "C"
