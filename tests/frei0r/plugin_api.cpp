#include "tests/frei0r/plugin_api.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace korvex::frei0r_testing {
namespace {

#if defined(KORVEX_FREI0R_PLUGIN)

template <typename Function>
void bind(void* library, const char* name, Function& function, bool& complete) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  if (function == nullptr) {
    ADD_FAILURE() << KORVEX_FREI0R_PLUGIN << " does not export " << name;
    complete = false;
  }
}

PluginApi* loadApi() {
  void* library = dlopen(KORVEX_FREI0R_PLUGIN, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    ADD_FAILURE() << "cannot load " << KORVEX_FREI0R_PLUGIN << ": " << dlerror();
    return nullptr;
  }
  static PluginApi api;
  bool complete = true;
  bind(library, "f0r_init", api.init, complete);
  bind(library, "f0r_deinit", api.deinit, complete);
  bind(library, "f0r_get_plugin_info", api.getPluginInfo, complete);
  bind(library, "f0r_get_param_info", api.getParamInfo, complete);
  bind(library, "f0r_construct", api.construct, complete);
  bind(library, "f0r_destruct", api.destruct, complete);
  bind(library, "f0r_set_param_value", api.setParamValue, complete);
  bind(library, "f0r_get_param_value", api.getParamValue, complete);
  bind(library, "f0r_update", api.update, complete);
  bind(library, "f0r_update2", api.update2, complete);
  return complete ? &api : nullptr;
}

#else

PluginApi* loadApi() {
  static PluginApi api{f0r_init,      f0r_deinit,   f0r_get_plugin_info, f0r_get_param_info,
                       f0r_construct, f0r_destruct, f0r_set_param_value, f0r_get_param_value,
                       f0r_update,    f0r_update2};
  return &api;
}

#endif

}  // namespace

const PluginApi* pluginApi() {
  static PluginApi* api = [] {
    PluginApi* loaded = loadApi();
    if (loaded != nullptr && loaded->init() != 1) ADD_FAILURE() << "f0r_init failed";
    return loaded;
  }();
  if (api == nullptr) ADD_FAILURE() << "the plug-in is not loaded";
  return api;
}

std::string pluginOrigin() {
#if defined(KORVEX_FREI0R_PLUGIN)
  return KORVEX_FREI0R_PLUGIN;
#else
  return "linked";
#endif
}

const std::vector<runner::Slider>& moduleSliders() {
  static const std::vector<runner::Slider> sliders = [] {
    std::string error;
    runner::HostOptions options;
#if defined(KORVEX_FREI0R_PLUGIN)
    auto host = runner::FilterHost::open(KORVEX_MODULE, options, error);
#else
    auto host = runner::FilterHost::attach(&GetFilterTable, options, error);
#endif
    if (!host) {
      ADD_FAILURE() << "cannot read the module's table: " << error;
      return std::vector<runner::Slider>(kSliderCount, runner::Slider{"", 0, 0, 0});
    }
    return host->sliders();
  }();
  return sliders;
}

double positionFor(int index, int32_t setting) {
  const runner::Slider& slider = moduleSliders()[index];
  return static_cast<double>(setting) / slider.maximum;
}

Effect::Effect(const PluginApi& api, int32_t width, int32_t height)
    : api_(api), instance_(api.construct(static_cast<unsigned>(width), static_cast<unsigned>(height))) {
  if (instance_ == nullptr) ADD_FAILURE() << "f0r_construct(" << width << ", " << height << ") failed";
}

Effect::~Effect() {
  if (instance_ != nullptr) api_.destruct(instance_);
}

void Effect::set(int index, double value) { api_.setParamValue(instance_, &value, index); }

double Effect::get(int index) const {
  double value = -1.0;
  api_.getParamValue(instance_, &value, index);
  return value;
}

RgbaPicture Effect::apply(const RgbaPicture& input, double time) {
  RgbaPicture output{input.width, input.height, std::vector<uint32_t>(input.pixels.size(), 0)};
  api_.update(instance_, time, input.pixels.data(), output.pixels.data());
  return output;
}

}  // namespace korvex::frei0r_testing
