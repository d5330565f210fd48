// The OBS Studio module korvex: its entry points, and its strings from
// data/locale.
#include <obs-module.h>

#include "plugins/obs/sharpen_filter.h"

OBS_DECLARE_MODULE()
OBS_MODULE_USE_DEFAULT_LOCALE("korvex", "en-US")

MODULE_EXPORT const char* obs_module_description(void) { return obs_module_text("Description"); }

// Registers the filter and starts nothing: the pool comes with the first frame.
bool obs_module_load(void) {
  obs_register_source(&korvex::obs::sharpenFilterInfo());
  return true;
}

// Every source is gone by now, and the library's pool went with the last of
// them: no thread outlives the module.
void obs_module_unload(void) {}
