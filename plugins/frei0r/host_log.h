// What the plug-in has to tell the user goes through the host's own log
// where the host is ffmpeg and its log can be reached, obeying -loglevel,
// and to stderr otherwise.
#pragma once

#include <string>

#include "plugins/frei0r/ffmpeg_host.h"

namespace korvex::frei0r {

void tellUser(const FfmpegHost& host, int level, const std::string& text);

}  // namespace korvex::frei0r
