// Whether ffmpeg's frei0r filter (libavfilter) hosts the plug-in, and
// ffmpeg's own log, so that what the plug-in has to tell an ffmpeg user
// obeys -loglevel like ffmpeg's other messages. How both are found depends
// on the operating system's loader.
#pragma once

namespace korvex::frei0r {

// libavutil's av_log, and its levels for errors and warnings (part of
// ffmpeg's ABI).
using FfmpegLog = void (*)(void* context, int level, const char* format, ...);
constexpr int kFfmpegErrorLevel = 16;
constexpr int kFfmpegWarningLevel = 24;

struct FfmpegHost {
  bool hosting = false;     // the call came from libavfilter
  FfmpegLog log = nullptr;  // null where ffmpeg's log cannot be reached
};

// returnAddress: the return address of a frei0r entry point, which lies in
// libavfilter when ffmpeg calls; MLT and GStreamer call from their own frei0r
// modules.
FfmpegHost ffmpegHostOf(const void* returnAddress);

}  // namespace korvex::frei0r
