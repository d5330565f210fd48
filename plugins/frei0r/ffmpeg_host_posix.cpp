#include <dlfcn.h>

#include <cstring>

#include "plugins/frei0r/ffmpeg_host.h"

namespace korvex::frei0r {

FfmpegHost ffmpegHostOf(const void* returnAddress) {
  Dl_info where{};
  if (dladdr(returnAddress, &where) == 0 || where.dli_fname == nullptr) return {};
  const char* slash = std::strrchr(where.dli_fname, '/');
  const char* file = slash != nullptr ? slash + 1 : where.dli_fname;
  if (std::strncmp(file, "libavfilter.", std::strlen("libavfilter.")) != 0) return {};

  FfmpegHost host;
  host.hosting = true;
  // libavfilter is loaded already, and libavutil with it: a lookup through
  // libavfilter's handle searches its dependencies too, so it finds av_log
  // even where the host opened libavfilter without exporting its symbols.
  // av_log stays valid for as long as libavfilter, which calls us, is loaded.
  if (void* libavfilter = dlopen(where.dli_fname, RTLD_LAZY | RTLD_NOLOAD)) {
    host.log = reinterpret_cast<FfmpegLog>(dlsym(libavfilter, "av_log"));
    dlclose(libavfilter);
  }
  return host;
}

}  // namespace korvex::frei0r
