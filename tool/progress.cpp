#include "tool/progress.h"

#include <unistd.h>

#include <cstdio>

#include "tool/descriptors.h"

namespace korvex::tool {
namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr int kBarWidth = 30;

std::string clock(double seconds) {
  const long total = static_cast<long>(seconds + 0.5);
  char text[32];
  if (total >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  return text;
}

}  // namespace

bool stderrIsTerminal() { return isTerminal(STDERR_FILENO); }

Progress::Progress(bool showBar, bool showSummary) : showBar_(showBar), showSummary_(showSummary) {
  started_ = lastDrawn_ = std::chrono::steady_clock::now();
}

void Progress::start(int64_t expectedFrames, int32_t width, int32_t height) {
  width_ = width;
  height_ = height;
  if (batch_) return;
  expectedFrames_ = expectedFrames;
  started_ = std::chrono::steady_clock::now();
}

void Progress::startBatch(int64_t expectedFrames) {
  batch_ = true;
  expectedFrames_ = expectedFrames;
  started_ = std::chrono::steady_clock::now();
}

double Progress::changedShare() const {
  return pixels_ > 0 ? 100.0 * static_cast<double>(changedPixels_) / static_cast<double>(pixels_) : 0.0;
}

double Progress::elapsedSeconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
}

void Progress::frameDone(uint64_t changedPixels) {
  ++frames_;
  changedPixels_ += changedPixels;
  pixels_ += static_cast<uint64_t>(width_) * height_;
  const auto now = std::chrono::steady_clock::now();
  if (showBar_ && now - lastDrawn_ >= kRedrawInterval) {
    lastDrawn_ = now;
    draw();
  }
}

void Progress::draw() {
  const double seconds = elapsedSeconds();
  const double fps = seconds > 0 ? frames_ / seconds : 0.0;
  std::string line;
  char text[160];
  if (expectedFrames_ > 0 && frames_ <= expectedFrames_) {
    const int filled = static_cast<int>(kBarWidth * frames_ / expectedFrames_);
    line = "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + "] ";
    const double left = fps > 0 ? (expectedFrames_ - frames_) / fps : 0.0;
    std::snprintf(text, sizeof text, "%lld/%lld frames  %.1f fps  %s left", static_cast<long long>(frames_),
                  static_cast<long long>(expectedFrames_), fps, clock(left).c_str());
  } else {
    std::snprintf(text, sizeof text, "%lld frames  %.1f fps  %s", static_cast<long long>(frames_), fps,
                  clock(seconds).c_str());
  }
  line += text;
  std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
  std::fflush(stderr);
  barShown_ = true;
}

void Progress::abandon() {
  if (!barShown_) return;
  std::fprintf(stderr, "\r\x1b[K");
  std::fflush(stderr);
  barShown_ = false;
  lastDrawn_ = {};
}

void Progress::finish(const std::string& unit, const std::string& outputName) {
  abandon();
  if (!showSummary_) return;
  const double seconds = elapsedSeconds();
  const double share = changedShare();
  const std::string size = std::to_string(width_) + "x" + std::to_string(height_);
  // A rate belongs to a stream of frames, not to one picture.
  char rate[32] = "";
  if (unit != kPictureUnit)
    std::snprintf(rate, sizeof rate, " (%.1f fps)", seconds > 0 ? frames_ / seconds : 0.0);
  char text[256];
  std::snprintf(text, sizeof text, "korvex: %lld %s%s of %s in %.2f s%s, %.1f%% of pixels changed, to ",
                static_cast<long long>(frames_), unit.c_str(), frames_ == 1 ? "" : "s", size.c_str(), seconds,
                rate, share);
  std::fputs((text + outputName + "\n").c_str(), stderr);
}

}  // namespace korvex::tool
