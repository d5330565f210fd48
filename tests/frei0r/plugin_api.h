// The plug-in's entry points as a frei0r host reaches them: from korvex.so
// opened with dlopen, or, in the thread-sanitized test, from the plug-in's
// code linked into the test itself.
#pragma once

// frei0r.h declares a C interface without saying so to C++.
extern "C" {
#include <frei0r.h>
}

#include <cstdint>
#include <string>
#include <vector>

#include "runner/filter_host.h"

namespace korvex::frei0r_testing {

struct PluginApi {
  int (*init)();
  void (*deinit)();
  void (*getPluginInfo)(f0r_plugin_info_t*);
  void (*getParamInfo)(f0r_param_info_t*, int);
  f0r_instance_t (*construct)(unsigned, unsigned);
  void (*destruct)(f0r_instance_t);
  void (*setParamValue)(f0r_instance_t, f0r_param_t, int);
  void (*getParamValue)(f0r_instance_t, f0r_param_t, int);
  void (*update)(f0r_instance_t, double, const uint32_t*, uint32_t*);
  void (*update2)(f0r_instance_t, double, const uint32_t*, const uint32_t*, const uint32_t*, uint32_t*);
};

// Loaded once per process; f0r_init has been called. Fails the test (and
// returns null) when the plug-in cannot be loaded.
const PluginApi* pluginApi();

// What the api is: the file's path, or "linked".
std::string pluginOrigin();

// The module's sliders as its table declares them, read by our host.
const std::vector<runner::Slider>& moduleSliders();

// The parameter position that the plug-in maps onto this setting.
double positionFor(int index, int32_t setting);

// An RGBA picture as frei0r hands it over: packed rows of R, G, B, A bytes.
struct RgbaPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;

  uint8_t* bytes() { return reinterpret_cast<uint8_t*>(pixels.data()); }
  const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(pixels.data()); }
  uint8_t sample(int32_t x, int32_t y, int channel) const {
    return bytes()[(static_cast<size_t>(y) * width + x) * 4 + channel];
  }
};

// An instance of the plug-in, destroyed with the object.
class Effect {
 public:
  Effect(const PluginApi& api, int32_t width, int32_t height);
  ~Effect();
  Effect(const Effect&) = delete;
  Effect& operator=(const Effect&) = delete;

  f0r_instance_t handle() const { return instance_; }
  void set(int index, double value);
  double get(int index) const;
  // A copy of the picture, sharpened through f0r_update.
  RgbaPicture apply(const RgbaPicture& input, double time = 0.0);

 private:
  const PluginApi& api_;
  f0r_instance_t instance_;
};

}  // namespace korvex::frei0r_testing
