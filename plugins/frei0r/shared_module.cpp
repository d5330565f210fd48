#include "plugins/frei0r/shared_module.h"

#include <cstdio>
#include <cstring>

#include "plugins/frei0r/slider_position.h"
#include "picture/luma_transfer.h"
#include "runner/shift_jis.h"
#include "runner/usable_cores.h"

namespace korvex::frei0r {
namespace {

constexpr int kMaxThreads = 256;

std::string formatPosition(double position) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", position);
  return text;
}

std::string parameterExplanation(int index, const runner::Slider& slider) {
  const std::string floor = slider.minimum > 0 ? ", at least " + std::to_string(slider.minimum) : "";
  return std::string(kSliders[index].meaning) + ", " + kSliders[index].unit + ": 0 to 1 gives " +
         std::to_string(slider.minimum) + " to " + std::to_string(slider.maximum) + " (p*" +
         std::to_string(slider.maximum) + ", rounded" + floor + "); default " +
         std::to_string(slider.defaultValue) + " at " +
         formatPosition(positionOf(slider.defaultValue, slider));
}

// Rows of frei0r frames are packed: the picture is one run of bytes.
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

}  // namespace

SharedModule& SharedModule::get() {
  static SharedModule module;
  return module;
}

SharedModule::~SharedModule() {
  // Only an instance still alive when the process ends leaves a pool here.
  // Joining it now would wait under the loader lock on Windows; the system
  // ends its threads with the process.
  if (host_) static_cast<void>(host_.release());
}

// The host that runs frames, with the pool; description() never needs it.
runner::FilterHost* SharedModule::hostLocked() {
  if (!described_) describeLocked();
  if (!description_.usable) return nullptr;
  if (!host_) {
    runner::HostOptions options;
    options.threads = runner::usableCores(kMaxThreads);
    // Between two frames the host decodes, encodes and runs other effects
    // on the same cores.
    options.poolSpin = runner::ThreadPool::kSharedSpin;
    std::string error;
    host_ = runner::FilterHost::attach(&GetFilterTable, options, error);
  }
  return host_.get();
}

// Reads the module's table through a host of one thread, which starts none.
void SharedModule::describeLocked() {
  described_ = true;
  std::string error;
  const auto reader = runner::FilterHost::attach(&GetFilterTable, runner::HostOptions{}, error);
  if (!reader) {
    description_.error = error;
    return;
  }
  description_.usable = true;
  description_.sliders = reader->sliders();
  description_.explanation = runner::shiftJisToUtf8(reader->name()) + ": " +
                             runner::shiftJisToUtf8(reader->information()) +
                             ". Sharpens the picture's BT.601 luma by unsharp masking with a box blur; the "
                             "luma's change goes to R, G and B alike, alpha is untouched. MIT licence.";
  for (int i = 0; i < kSliderCount; ++i) {
    description_.parameterNames[i] = kSliders[i].option;
    description_.parameterExplanations[i] = parameterExplanation(i, description_.sliders[i]);
  }
}

const Description& SharedModule::description() {
  std::lock_guard<std::mutex> guard(lock_);
  if (!described_) describeLocked();
  return description_;
}

void SharedModule::enter() {
  std::lock_guard<std::mutex> guard(lock_);
  ++instances_;
}

void SharedModule::leave() {
  std::lock_guard<std::mutex> guard(lock_);
  if (--instances_ == 0) releaseLocked();
}

void SharedModule::releaseIdle() {
  std::lock_guard<std::mutex> guard(lock_);
  if (instances_ == 0) releaseLocked();
}

// The module's last call, then the pool's threads are joined.
void SharedModule::releaseLocked() {
  if (!host_) return;
  host_->exitFilter();
  host_.reset();
}

void SharedModule::sharpen(const int32_t* settings, runner::FrameBuffer& frame, const uint32_t* in,
                           uint32_t* out) {
  const size_t bytes = static_cast<size_t>(frame.width()) * frame.height() * sizeof(uint32_t);
  std::lock_guard<std::mutex> guard(lock_);
  runner::FilterHost* host = hostLocked();
  if (host == nullptr) {
    if (in != out) std::memmove(out, in, bytes);
    return;
  }
  runner::ThreadPool& pool = host->pool();
  // Read only: lumaToModule never writes the grid it is given.
  const picture::SampleGrid source{reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(in)),
                                   frame.width(),
                                   frame.height(),
                                   static_cast<size_t>(frame.width()) * sizeof(uint32_t),
                                   4,
                                   8,
                                   picture::LumaSource::kRgb};
  picture::SampleGrid target = source;
  target.data = reinterpret_cast<uint8_t*>(out);

  picture::lumaToModule(source, frame, &pool);
  std::copy(settings, settings + kSliderCount, host->settings());
  host->updateSettings();
  const bool sharpened = host->processFrame(frame) != 0;
  if (in != out) {
    const auto* from = reinterpret_cast<const uint8_t*>(in);
    auto* to = reinterpret_cast<uint8_t*>(out);
    if (from + bytes <= to || to + bytes <= from) {
      CopyRequest request{from, to, bytes};
      pool.run(pool.threads(), &copyBand, &request);
    } else {
      std::memmove(to, from, bytes);
    }
  }
  if (sharpened) picture::lumaFromModule(target, frame, &pool);
}

}  // namespace korvex::frei0r
