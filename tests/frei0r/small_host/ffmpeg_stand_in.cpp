// Stands in for ffmpeg on Windows, whose frei0r filter calls the plug-in
// either from avfilter-N.dll or, where libavfilter is linked into ffmpeg.exe,
// from the program itself. One frame of a width ffmpeg pads goes through the
// plug-in, which must warn on stderr either way.
//
//   frei0r_ffmpeg_stand_in PLUGIN [CALLER_DLL [LOG_DLL]]
//
// Without CALLER_DLL the frame is handed over from this program, which
// carries libavfilter's mark; with it, from that DLL's callUpdate. LOG_DLL,
// loaded first, stands in for avutil-N.dll and its av_log.
#include <windows.h>

// frei0r.h declares a C interface without saying so to C++.
extern "C" {
#include <frei0r.h>
}

#include <cstdint>
#include <cstdio>
#include <vector>

// What a statically linked ffmpeg.exe carries in its read-only data: the
// class name of libavfilter's filter graphs.
extern "C" __attribute__((used)) const char kFilterGraphClassName[] = "AVFilterGraph";

namespace {

using Update = void (*)(f0r_instance_t, double, const uint32_t*, uint32_t*);
using CallUpdate = void (*)(Update, f0r_instance_t, const uint32_t*, uint32_t*);

template <typename Function>
Function symbol(HMODULE library, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

constexpr unsigned kWidth = 853;
constexpr unsigned kHeight = 481;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fputs("usage: frei0r_ffmpeg_stand_in PLUGIN [CALLER_DLL [LOG_DLL]]\n", stderr);
    return 2;
  }
  if (argc == 4 && LoadLibraryA(argv[3]) == nullptr) {
    std::fprintf(stderr, "frei0r_ffmpeg_stand_in: cannot load %s\n", argv[3]);
    return 1;
  }
  HMODULE plugin = LoadLibraryA(argv[1]);
  HMODULE caller = argc >= 3 ? LoadLibraryA(argv[2]) : nullptr;
  if (plugin == nullptr || (argc >= 3 && caller == nullptr)) {
    std::fprintf(stderr, "frei0r_ffmpeg_stand_in: cannot load %s\n", plugin == nullptr ? argv[1] : argv[2]);
    return 1;
  }
  auto init = symbol<int (*)()>(plugin, "f0r_init");
  auto construct = symbol<f0r_instance_t (*)(unsigned, unsigned)>(plugin, "f0r_construct");
  auto destruct = symbol<void (*)(f0r_instance_t)>(plugin, "f0r_destruct");
  auto update = symbol<Update>(plugin, "f0r_update");
  auto callUpdate = caller != nullptr ? symbol<CallUpdate>(caller, "callUpdate") : nullptr;
  if (init == nullptr || construct == nullptr || destruct == nullptr || update == nullptr ||
      (caller != nullptr && callUpdate == nullptr)) {
    std::fputs("frei0r_ffmpeg_stand_in: an entry point is missing\n", stderr);
    return 1;
  }
  init();
  f0r_instance_t instance = construct(kWidth, kHeight);
  std::vector<uint32_t> in(kWidth * kHeight, 0xFF808080u), out(in.size());
  if (callUpdate != nullptr)
    callUpdate(update, instance, in.data(), out.data());
  else
    update(instance, 0.0, in.data(), out.data());
  destruct(instance);
  return 0;
}
