// The real libobs, headless: started with its OpenGL renderer (under
// xvfb-run, on Mesa's software renderer), the built korvex module opened and
// initialised as OBS opens a plug-in, and sources that output asynchronous
// frames, as cameras do, each with the korvex filter and a probe filter
// after it that copies what it receives.
#pragma once

#include <obs.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace korvex::obs_testing {

// One frame's planes as packed rows (no padding), in OBS's layout for its
// format: what a source hands libobs, and what the probe copies back.
struct Frame {
  video_format format = VIDEO_FORMAT_NONE;
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<std::vector<uint8_t>> planes;
  std::vector<uint32_t> rowBytes;  // of each plane
};

// The filter's source type, as OBS saves it in scene collections.
constexpr char kFilterId[] = "korvex_filter";

// libobs started and the module loaded, once per process: an error
// message, empty on success. stopLibobs shuts libobs down, which destroys
// the sources still alive and then unloads the module.
std::string startLibobs(const std::string& moduleFile, const std::string& dataFolder);
void stopLibobs();

// The threads this process has now (the entries of /proc/self/task).
int threadCount();

// A source of asynchronous frames with a korvex filter (settings as given,
// the defaults for those not given), the probe after it and a clock before.
class FilteredSource {
 public:
  explicit FilteredSource(const std::string& name, obs_data_t* settings = nullptr);
  ~FilteredSource();
  FilteredSource(const FilteredSource&) = delete;
  FilteredSource& operator=(const FilteredSource&) = delete;

  obs_source_t* korvex() const { return korvex_; }
  // Changes the filter's settings as OBS's properties window does.
  void update(obs_data_t* settings);

  // Outputs the frame and returns what the probe received of it; fails the
  // calling test (and returns an empty frame) when nothing arrives.
  Frame run(const Frame& frame);
  // How long the last frame took from the clock to the probe: korvex's
  // filter_video, and libobs's step from one filter to the next.
  uint64_t lastFilterNs() const { return lastFilterNs_; }

 private:
  obs_source_t* source_ = nullptr;
  obs_source_t* clock_ = nullptr;
  obs_source_t* korvex_ = nullptr;
  obs_source_t* probe_ = nullptr;
  uint64_t timestamp_ = 0;
  uint64_t lastFilterNs_ = 0;
};

}  // namespace korvex::obs_testing
