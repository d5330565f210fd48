#include "plugins/frei0r/host_log.h"

#include <cstdio>

namespace korvex::frei0r {

void tellUser(const FfmpegHost& host, int level, const std::string& text) {
  if (host.log != nullptr)
    host.log(nullptr, level, "%s", text.c_str());
  else
    std::fputs(text.c_str(), stderr);
}

}  // namespace korvex::frei0r
