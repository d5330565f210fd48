#include "tool/module_filter.h"

#include <cstdlib>
#include <new>

#include "in_place/through_module.h"
#include "tool/module_path.h"
#include "tool/tool_error.h"

namespace korvex::tool {
namespace {

runner::HostOptions hostOptions(int threads) {
  runner::HostOptions options;
  options.threads = threads;
  // Between two frames the tool reads and writes, often through pipes to a
  // decoder and an encoder that need the cores.
  options.poolSpin = runner::ThreadPool::kSharedSpin;
  return options;
}

}  // namespace

std::string sliderOption(int slider) { return std::string("--") + kSliders[slider].option; }

int sliderNamed(const std::string& name) {
  for (int s = 0; s < kSliderCount; ++s)
    if (name == kSliders[s].option) return s;
  return -1;
}

int sliderOfOption(const std::string& option) {
  return option.compare(0, 2, "--") == 0 ? sliderNamed(option.substr(2)) : -1;
}

SliderValues chosenValues(const SliderChoice& choice) {
  SliderValues values{};
  for (int s = 0; s < kSliderCount; ++s) values[s] = choice[s].value_or(kSliders[s].defaultValue);
  return values;
}

ModuleFilter::ModuleFilter(std::unique_ptr<runner::FilterHost> host, std::string name)
    : host_(std::move(host)), name_(std::move(name)) {}

std::unique_ptr<ModuleFilter> ModuleFilter::open(const std::string& modulePath, int threads) {
  if (!moduleFileExists(modulePath))
    throw ToolError(kExitModule, modulePath + ": no module there (give one with --module PATH)");
  std::string error;
  auto host = runner::FilterHost::open(modulePath, hostOptions(threads), error);
  if (!host) throw ToolError(kExitModule, modulePath + ": cannot be used as the module: " + error);
  return std::unique_ptr<ModuleFilter>(new ModuleFilter(std::move(host), modulePath));
}

std::unique_ptr<ModuleFilter> ModuleFilter::attach(GetFilterTableFunction getFilterTable, int threads) {
  std::string error;
  auto host = runner::FilterHost::attach(getFilterTable, hostOptions(threads), error);
  if (!host) throw ToolError(kExitModule, "the linked module cannot be used: " + error);
  return std::unique_ptr<ModuleFilter>(new ModuleFilter(std::move(host), "the linked module"));
}

ModuleFilter::~ModuleFilter() { host_->exitFilter(); }

void ModuleFilter::configure(const SliderChoice& choice) {
  const auto& sliders = host_->sliders();
  for (int i = 0; i < kSliderCount; ++i) {
    if (!choice[i]) continue;
    const int32_t value = *choice[i];
    if (value < sliders[i].minimum || value > sliders[i].maximum)
      throw ToolError(kExitUsage, sliderOption(i) + " " + std::to_string(value) +
                                      " is out of range: the module's slider takes " +
                                      std::to_string(sliders[i].minimum) + " to " +
                                      std::to_string(sliders[i].maximum));
    host_->settings()[i] = value;
  }
  host_->updateSettings();
}

SliderValues ModuleFilter::settings() {
  SliderValues values{};
  for (int s = 0; s < kSliderCount; ++s) values[s] = host_->settings()[s];
  return values;
}

// The module fails a frame only when it cannot have the memory of its row
// sums.
uint64_t ModuleFilter::sharpen(const picture::SampleGrid& grid) {
  const std::optional<uint64_t> changed =
      in_place::sharpenThroughModule(*host_, frame(grid.width, grid.height), grid);
  if (!changed) throw std::bad_alloc();
  return *changed;
}

runner::FrameBuffer& ModuleFilter::frame(int32_t width, int32_t height) {
  return in_place::frameOfSize(frame_, width, height);
}

void ModuleFilter::sharpenFrame() {
  if (host_->processFrame(*frame_) == 0) throw std::bad_alloc();
}

}  // namespace korvex::tool
