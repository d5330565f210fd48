// The module as the tool drives it: loaded through our host, its sliders
// checked and set, and frames of luma on the module's scale sharpened
// through ProcessFrame, reusing one frame buffer while the size holds.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "picture/luma_transfer.h"
#include "runner/filter_host.h"
#include "tool/tool_error.h"

namespace korvex::tool {

// A slider value asked for on the command line; unset keeps the default.
using SliderChoice = std::array<std::optional<int32_t>, kSliderCount>;
// A value for every slider.
using SliderValues = std::array<int32_t, kSliderCount>;

// What a choice sets: each chosen value, and the slider's default for the
// rest.
SliderValues chosenValues(const SliderChoice& choice);

// "--amount": the option that sets a slider.
std::string sliderOption(int slider);
// The slider of that name ("range") or option ("--range"); -1 for none.
int sliderNamed(const std::string& name);
int sliderOfOption(const std::string& option);

class ModuleFilter {
 public:
  // Throws ToolError (kExitModule) when the module cannot be loaded or is
  // not a korvex module.
  static std::unique_ptr<ModuleFilter> open(const std::string& modulePath, int threads);
  // A module linked into this program.
  static std::unique_ptr<ModuleFilter> attach(GetFilterTableFunction getFilterTable, int threads);
  // Calls ExitFilter, as a host does when it lets the filter go.
  ~ModuleFilter();
  ModuleFilter(const ModuleFilter&) = delete;
  ModuleFilter& operator=(const ModuleFilter&) = delete;

  runner::FilterHost& host() { return *host_; }
  // Checks each chosen value against its slider's bounds (ToolError,
  // kExitUsage, naming the option and the bounds), sets the settings and
  // calls UpdateSettings.
  void configure(const SliderChoice& choice);
  // The values the module runs at.
  SliderValues settings();

  // The grid's luma through the module: to the module's scale, sharpened,
  // and the change carried back. Returns how many pixels changed. Throws
  // std::bad_alloc when the module, or the frame, lacks memory.
  uint64_t sharpen(const picture::SampleGrid& grid);

  // The frame a picture of this size goes through the module in, reused
  // while the size holds. The module reads and writes only each record's
  // luma; the other two components are the host's to keep anything in.
  runner::FrameBuffer& frame(int32_t width, int32_t height);
  // Sharpens the luma of the frame last given by frame(). Throws
  // std::bad_alloc when the module reports a failure: it fails a frame only
  // for want of memory.
  void sharpenFrame();

 private:
  explicit ModuleFilter(std::unique_ptr<runner::FilterHost> host, std::string name);

  std::unique_ptr<runner::FilterHost> host_;
  std::string name_;
  std::unique_ptr<runner::FrameBuffer> frame_;
};

}  // namespace korvex::tool
