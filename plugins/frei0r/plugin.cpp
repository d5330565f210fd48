// The frei0r entry points. frei0r is a C interface: nothing may leave them
// by an exception, so each one catches everything and falls back to what a
// host can live with (no instance, a frame passed through, nothing set).

// frei0r.h declares a C interface without saying so to C++.
extern "C" {
#include <frei0r.h>
}

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

#include "in_place/module_description.h"
#include "plugins/frei0r/effect_instance.h"
#include "plugins/frei0r/frei0r_description.h"
#include "plugins/frei0r/host_log.h"

#ifndef KORVEX_VERSION_MAJOR
#define KORVEX_VERSION_MAJOR 0
#define KORVEX_VERSION_MINOR 0
#endif

using korvex::frei0r::EffectInstance;
using korvex::frei0r::Frei0rDescription;
using korvex::frei0r::frei0rDescription;

namespace {

constexpr const char* kPluginName = "korvex";
// frei0r's plug-in info has no licence field: the explanation names it.
constexpr const char* kAuthor = "The korvex authors";

EffectInstance* asInstance(f0r_instance_t instance) { return static_cast<EffectInstance*>(instance); }

bool knownParameter(int index) { return index >= 0 && index < kSliderCount; }

// A host makes no instance then, and its frames go unsharpened: said once,
// whichever host and however many instances it asks for.
void reportUnusable(const void* caller, const std::string& error) {
  static std::once_flag reported;
  std::call_once(reported, [&] {
    korvex::frei0r::tellUser(korvex::frei0r::ffmpegHostOf(caller), korvex::frei0r::kFfmpegErrorLevel,
                             std::string(KORVEX_FREI0R_FILE_NAME) +
                                 ": the korvex module cannot be used, so nothing is sharpened: " + error +
                                 "\n");
  });
}

}  // namespace

// The entry points alone leave the file (see exports.map).
#define KORVEX_FREI0R_ENTRY __attribute__((visibility("default")))

extern "C" {

KORVEX_FREI0R_ENTRY int f0r_init() {
  try {
    frei0rDescription();
  } catch (...) {
  }
  // The module comes in with the plug-in; a failure shows in the explanation
  // and the parameter count, and frames then pass through.
  return 1;
}

// The library's pool went with the last instance.
KORVEX_FREI0R_ENTRY void f0r_deinit() {}

KORVEX_FREI0R_ENTRY void f0r_get_plugin_info(f0r_plugin_info_t* info) {
  if (info == nullptr) return;
  info->name = kPluginName;
  info->author = kAuthor;
  info->plugin_type = F0R_PLUGIN_TYPE_FILTER;
  info->color_model = F0R_COLOR_MODEL_RGBA8888;
  info->frei0r_version = FREI0R_MAJOR_VERSION;
  info->major_version = KORVEX_VERSION_MAJOR;
  info->minor_version = KORVEX_VERSION_MINOR;
  info->num_params = 0;
  info->explanation = "korvex sharpening";
  try {
    const Frei0rDescription& description = frei0rDescription();
    if (description.usable) {
      info->num_params = kSliderCount;
      info->explanation = description.explanation.c_str();
    } else {
      info->explanation = description.error.c_str();
    }
  } catch (...) {
  }
}

KORVEX_FREI0R_ENTRY void f0r_get_param_info(f0r_param_info_t* info, int index) {
  if (info == nullptr || !knownParameter(index)) return;
  info->type = F0R_PARAM_DOUBLE;
  info->name = "";
  info->explanation = nullptr;
  try {
    const Frei0rDescription& description = frei0rDescription();
    if (!description.usable) return;
    info->name = description.parameterNames[index].c_str();
    info->explanation = description.parameterExplanations[index].c_str();
  } catch (...) {
  }
}

KORVEX_FREI0R_ENTRY f0r_instance_t f0r_construct(unsigned int width, unsigned int height) {
  if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) return nullptr;
  try {
    const Frei0rDescription& description = frei0rDescription();
    if (!description.usable) {
      reportUnusable(__builtin_return_address(0), description.error);
      return nullptr;
    }
    return new EffectInstance(static_cast<int32_t>(width), static_cast<int32_t>(height), description.sliders);
  } catch (...) {
    return nullptr;
  }
}

KORVEX_FREI0R_ENTRY void f0r_destruct(f0r_instance_t instance) {
  if (instance == nullptr) return;
  delete asInstance(instance);
}

KORVEX_FREI0R_ENTRY void f0r_set_param_value(f0r_instance_t instance, f0r_param_t param, int index) {
  if (instance == nullptr || param == nullptr || !knownParameter(index)) return;
  asInstance(instance)->setParameter(index, *static_cast<const f0r_param_double*>(param));
}

KORVEX_FREI0R_ENTRY void f0r_get_param_value(f0r_instance_t instance, f0r_param_t param, int index) {
  if (instance == nullptr || param == nullptr || !knownParameter(index)) return;
  *static_cast<f0r_param_double*>(param) = asInstance(instance)->parameter(index);
}

}  // extern "C"

namespace {

// caller: where the host called the entry point from, which tells ffmpeg
// from the other hosts.
void updateFrom(const void* caller, f0r_instance_t instance, const uint32_t* inframe, uint32_t* outframe) {
  // A filter has nothing to give without a picture coming in: the output
  // is left as the host made it.
  if (instance == nullptr || inframe == nullptr || outframe == nullptr) return;
  EffectInstance& effect = *asInstance(instance);
  try {
    effect.checkRows(caller);
    effect.update(inframe, outframe);
  } catch (...) {
    // Whatever the failure, the host gets the picture as it came.
    if (inframe != outframe)
      std::memmove(outframe, inframe,
                   static_cast<size_t>(effect.width()) * effect.height() * sizeof(uint32_t));
  }
}

}  // namespace

extern "C" {

KORVEX_FREI0R_ENTRY void f0r_update(f0r_instance_t instance, double, const uint32_t* inframe,
                                    uint32_t* outframe) {
  updateFrom(__builtin_return_address(0), instance, inframe, outframe);
}

KORVEX_FREI0R_ENTRY void f0r_update2(f0r_instance_t instance, double, const uint32_t* inframe1,
                                     const uint32_t*, const uint32_t*, uint32_t* outframe) {
  updateFrom(__builtin_return_address(0), instance, inframe1, outframe);
}

}  // extern "C"
