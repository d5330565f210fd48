// Times the plug-in's f0r_update on one RGBA frame, as korvex.so is opened
// by a frei0r host, beside the same work done by our host directly (the
// tool's way: the RGB conversion and ProcessFrame) and ProcessFrame alone.
// The difference between the first two is what the plug-in adds.
//
//   frei0r_bench PLUGIN FRAME.rgba WIDTH HEIGHT [RUNS]
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" {
#include <frei0r.h>
}

#include "bench/timing.h"
#include "picture/luma_transfer.h"
#include "runner/filter_host.h"
#include "runner/usable_cores.h"

namespace {

using korvex::bench::timeRuns;
using korvex::bench::Timing;

// The plug-in's own bound on its pool.
constexpr int kMaxThreads = 256;

template <typename Function>
Function entry(void* library, const char* name) {
  auto function = reinterpret_cast<Function>(dlsym(library, name));
  if (function == nullptr) {
    std::fprintf(stderr, "frei0r_bench: the plug-in exports no %s\n", name);
    std::exit(1);
  }
  return function;
}

void report(const char* what, const Timing& timing) {
  std::printf("%-44s %8.3f ms median, %8.3f ms best, %4d runs\n", what, timing.medianMs, timing.minMs,
              timing.runs);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: frei0r_bench PLUGIN FRAME.rgba WIDTH HEIGHT [RUNS]\n");
    return 2;
  }
  const int32_t width = std::atoi(argv[3]);
  const int32_t height = std::atoi(argv[4]);
  const int runs = argc > 5 ? std::atoi(argv[5]) : 200;
  const size_t pixels = static_cast<size_t>(width) * height;

  std::ifstream file(argv[2], std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (bytes.size() != pixels * 4) {
    std::fprintf(stderr, "frei0r_bench: %s is not a %dx%d RGBA frame\n", argv[2], width, height);
    return 1;
  }
  std::vector<uint32_t> input(pixels), output(pixels), work(pixels);
  std::memcpy(input.data(), bytes.data(), bytes.size());

  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "frei0r_bench: cannot load %s: %s\n", argv[1], dlerror());
    return 1;
  }
  entry<int (*)()>(library, "f0r_init")();
  auto construct = entry<f0r_instance_t (*)(unsigned, unsigned)>(library, "f0r_construct");
  auto update = entry<void (*)(f0r_instance_t, double, const uint32_t*, uint32_t*)>(library, "f0r_update");
  auto destruct = entry<void (*)(f0r_instance_t)>(library, "f0r_destruct");
  f0r_instance_t instance = construct(static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (instance == nullptr) {
    std::fprintf(stderr, "frei0r_bench: f0r_construct(%d, %d) failed\n", width, height);
    return 1;
  }

  // Our host on the module linked in, with as many threads as the plug-in.
  korvex::runner::HostOptions options;
  options.threads = korvex::runner::usableCores(kMaxThreads);
  options.poolSpin = korvex::runner::ThreadPool::kSharedSpin;
  std::string error;
  auto host = korvex::runner::FilterHost::attach(&GetFilterTable, options, error);
  if (!host) {
    std::fprintf(stderr, "frei0r_bench: %s\n", error.c_str());
    return 1;
  }
  host->updateSettings();
  korvex::runner::FrameBuffer frame(korvex::runner::FrameLayout{width, height});
  const korvex::picture::SampleGrid grid{reinterpret_cast<uint8_t*>(work.data()), width, height,
                                         static_cast<size_t>(width) * 4,          4,     8,
                                         korvex::picture::LumaSource::kRgb};

  // The tool's way: the RGB conversion and ProcessFrame on `work`, in place.
  auto ourHost = [&] {
    korvex::picture::lumaToModule(grid, frame, &host->pool());
    host->processFrame(frame);
    korvex::picture::lumaFromModule(grid, frame, &host->pool());
  };

  std::printf("%dx%d RGBA, module defaults, %d threads\n", width, height, options.threads);
  report("f0r_update, into another frame",
         timeRuns(
             runs, [] {}, [&] { update(instance, 0.0, input.data(), output.data()); }));
  report("f0r_update, in place",
         timeRuns(
             runs, [&] { work = input; }, [&] { update(instance, 0.0, work.data(), work.data()); }));
  report("conversion and ProcessFrame, in place", timeRuns(
                                                      runs, [&] { work = input; }, ourHost));
  work = input;
  korvex::picture::lumaToModule(grid, frame, &host->pool());
  report("ProcessFrame alone", timeRuns(
                                   runs, [] {}, [&] { host->processFrame(frame); }));

  // The plug-in must give what our host gives.
  work = input;
  ourHost();
  update(instance, 0.0, input.data(), output.data());
  const bool same = output == work;
  std::printf("plug-in output %s our host's\n", same ? "equals" : "DIFFERS FROM");
  destruct(instance);
  host->exitFilter();
  return same ? 0 : 1;
}
