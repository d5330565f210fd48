// Stands in for ffmpeg's avutil-N.dll: an av_log that marks what it is given,
// so that a test sees the plug-in's warning go through ffmpeg's log.
#include <cstdarg>
#include <cstdio>

extern "C" __declspec(dllexport) void av_log(void*, int level, const char* format, ...) {
  std::fprintf(stderr, "ffmpeg's log at level %d: ", level);
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stderr, format, arguments);
  va_end(arguments);
}
