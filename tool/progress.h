// What a long run tells the person watching: a progress bar on stderr while
// it is a terminal, and a one-line summary at the end.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace korvex::tool {

constexpr const char* kPictureUnit = "picture";
constexpr const char* kFrameUnit = "frame";

class Progress {
 public:
  // showBar: stderr is a terminal and the run is not quiet; showSummary: not quiet.
  Progress(bool showBar, bool showSummary);
  static Progress silent() { return Progress(false, false); }

  // expectedFrames < 0 when the count is not known; the size is the
  // frames' as the stream declares it.
  void start(int64_t expectedFrames, int32_t width, int32_t height);
  // For a run over many files: one bar for the frames of them all. Their
  // own start() then only gives their frame size.
  void startBatch(int64_t expectedFrames);
  void frameDone(uint64_t changedPixels);
  // Clears the bar and prints the summary: frames, size, time, frames per
  // second (not for kPictureUnit) and share of pixels changed, and where the
  // result went.
  void finish(const std::string& unit, const std::string& outputName);
  // Clears the bar before an error is printed; a later frame draws it again.
  void abandon();

  int64_t frames() const { return frames_; }
  // The share of the frames' pixels that changed, in percent.
  double changedShare() const;
  double elapsedSeconds() const;

 private:
  void draw();

  bool showBar_;
  bool showSummary_;
  bool barShown_ = false;
  int64_t expectedFrames_ = -1;
  int64_t frames_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  uint64_t changedPixels_ = 0;
  uint64_t pixels_ = 0;
  bool batch_ = false;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point lastDrawn_;
};

// Whether stderr is a terminal, where a bar can redraw itself.
bool stderrIsTerminal();

}  // namespace korvex::tool
