// OBS Studio's start, as far as its plug-ins: libobs with its OpenGL
// renderer on the X display, every module loaded from where libobs itself
// looks for them, and each filter they register listed with its display
// name, which comes from the module's locale file. A filter id given is
// also made into a source, as adding the filter in OBS makes one.
//
//   obs_module_probe [FILTER_ID]      (under xvfb-run)
#include <obs-module.h>
#include <obs-nix-platform.h>
#include <obs.h>

#include <cstdio>
#include <cstring>

// Last: its macros (None, Bool, Status) would spoil the headers above.
#include <X11/Xlib.h>

namespace {

bool resetVideo() {
  obs_video_info video = {};
  // By its runtime name, as OBS Studio loads it: the bare libobs-opengl.so
  // comes only with libobs's development files.
  video.graphics_module = "libobs-opengl.so.1";
  video.fps_num = 30;
  video.fps_den = 1;
  video.base_width = video.output_width = 64;
  video.base_height = video.output_height = 64;
  video.output_format = VIDEO_FORMAT_NV12;
  video.colorspace = VIDEO_CS_709;
  video.range = VIDEO_RANGE_PARTIAL;
  video.scale_type = OBS_SCALE_BICUBIC;
  video.gpu_conversion = true;
  return obs_reset_video(&video) == OBS_VIDEO_SUCCESS;
}

// Lists the filters; makes a source of the one named, if it is there.
bool probe(const char* wanted) {
  bool found = wanted == nullptr;
  const char* id = nullptr;
  for (size_t i = 0; obs_enum_filter_types(i, &id); ++i) {
    std::printf("filter %s: %s\n", id, obs_source_get_display_name(id));
    if (wanted == nullptr || std::strcmp(id, wanted) != 0) continue;
    obs_source_t* source = obs_source_create(id, "probe", nullptr, nullptr);
    if (source == nullptr) {
      std::fprintf(stderr, "obs_module_probe: no source of %s could be made\n", id);
      return false;
    }
    obs_source_release(source);
    found = true;
  }
  if (!found) std::fprintf(stderr, "obs_module_probe: no module registers %s\n", wanted);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "obs_module_probe: no X display (run under xvfb-run)\n");
    return 1;
  }
  obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
  obs_set_nix_platform_display(display);
  bool done = false;
  if (!obs_startup("en-US", nullptr, nullptr)) {
    std::fprintf(stderr, "obs_module_probe: obs_startup failed\n");
  } else if (!resetVideo()) {
    std::fprintf(stderr, "obs_module_probe: obs_reset_video failed\n");
  } else {
    obs_load_all_modules();
    obs_post_load_modules();
    done = probe(argc > 1 ? argv[1] : nullptr);
  }
  obs_shutdown();
  XCloseDisplay(display);
  return done ? 0 : 1;
}
