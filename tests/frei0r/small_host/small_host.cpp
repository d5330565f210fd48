// A small frei0r host, built for each system the plug-in is built for: it
// loads the plug-in file with the system's loader and uses it the ways that
// editors and players do, which a plug-in that owns threads can get wrong.
//
//   frei0r_small_host describe PLUGIN CYCLES
//       load, describe and unload, again and again, without f0r_deinit (an
//       editor's scan at start-up): no thread starts, the file goes away
//   frei0r_small_host alive-at-exit PLUGIN
//       leaves with an instance that has rendered still alive: the process
//       must end, not hang
//   frei0r_small_host two-threads PLUGIN
//       two instances on two threads get what each gets alone; destroying
//       them ends the threads the frames started
//   frei0r_small_host render PLUGIN WIDTH HEIGHT OUTPUT [REFERENCE]
//       one frame of a fixed picture with alpha, written as RGBA bytes and,
//       with REFERENCE, compared with another build's output
//
// Exit status 0 when everything held, 1 with a message otherwise.

// frei0r.h declares a C interface without saying so to C++.
extern "C" {
#include <frei0r.h>
}

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/frei0r/small_host/plugin_library.h"

namespace korvex::small_host {
namespace {

struct Failure {
  std::string message;
};

[[noreturn]] void fail(const std::string& message) { throw Failure{message}; }

struct Plugin {
  std::unique_ptr<PluginLibrary> library;
  int (*init)();
  void (*deinit)();
  void (*getPluginInfo)(f0r_plugin_info_t*);
  void (*getParamInfo)(f0r_param_info_t*, int);
  f0r_instance_t (*construct)(unsigned, unsigned);
  void (*destruct)(f0r_instance_t);
  void (*setParamValue)(f0r_instance_t, f0r_param_t, int);
  void (*update)(f0r_instance_t, double, const uint32_t*, uint32_t*);
};

template <typename Function>
void bind(const PluginLibrary& library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(library.symbol(name));
  if (function == nullptr) fail(std::string("the plug-in exports no ") + name);
}

Plugin load(const std::string& path) {
  std::string error;
  Plugin plugin{};
  plugin.library.reset(PluginLibrary::open(path, error));
  if (!plugin.library) fail("cannot load " + path + ": " + error);
  bind(*plugin.library, "f0r_init", plugin.init);
  bind(*plugin.library, "f0r_deinit", plugin.deinit);
  bind(*plugin.library, "f0r_get_plugin_info", plugin.getPluginInfo);
  bind(*plugin.library, "f0r_get_param_info", plugin.getParamInfo);
  bind(*plugin.library, "f0r_construct", plugin.construct);
  bind(*plugin.library, "f0r_destruct", plugin.destruct);
  bind(*plugin.library, "f0r_set_param_value", plugin.setParamValue);
  bind(*plugin.library, "f0r_update", plugin.update);
  return plugin;
}

// What an editor's scan asks: the plug-in and every parameter.
void describe(const Plugin& plugin) {
  if (plugin.init() != 1) fail("f0r_init failed");
  f0r_plugin_info_t info{};
  plugin.getPluginInfo(&info);
  if (info.num_params < 1) fail("the plug-in describes no parameters");
  for (int i = 0; i < info.num_params; ++i) {
    f0r_param_info_t parameter{};
    plugin.getParamInfo(&parameter, i);
    if (parameter.name == nullptr || parameter.name[0] == '\0')
      fail("parameter " + std::to_string(i) + " has no name");
  }
}

// A picture that is the same on every system: smooth shapes for the filter
// to sharpen, a little noise, and alpha that varies.
std::vector<uint32_t> fixedPicture(int32_t width, int32_t height) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  uint32_t state = 0x2545F491u;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;
      const uint32_t noise = state >> 28;
      const uint32_t r = ((x / 7 + y / 5) % 2 == 0 ? 200 : 40) + noise;
      const uint32_t g = static_cast<uint32_t>(x * 255 / width);
      const uint32_t b = static_cast<uint32_t>(y * 255 / height) ^ noise;
      const uint32_t a = (state >> 8) & 0xFF;
      pixels[static_cast<size_t>(y) * width + x] = r | (g << 8) | (b << 16) | (a << 24);
    }
  return pixels;
}

class Instance {
 public:
  Instance(const Plugin& plugin, int32_t width, int32_t height, const std::vector<double>& positions)
      : plugin_(plugin), width_(width), height_(height), handle_(plugin.construct(width, height)) {
    if (handle_ == nullptr) fail("f0r_construct refused " + size());
    for (size_t i = 0; i < positions.size(); ++i) {
      double position = positions[i];
      plugin.setParamValue(handle_, &position, static_cast<int>(i));
    }
  }
  ~Instance() {
    if (handle_ != nullptr) plugin_.destruct(handle_);
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  // Left alive on purpose: the process ends with it.
  void abandon() { handle_ = nullptr; }
  std::string size() const { return std::to_string(width_) + "x" + std::to_string(height_); }
  std::vector<uint32_t> render(const std::vector<uint32_t>& input, double time) const {
    std::vector<uint32_t> output(input.size());
    plugin_.update(handle_, time, input.data(), output.data());
    return output;
  }

 private:
  const Plugin& plugin_;
  int32_t width_;
  int32_t height_;
  f0r_instance_t handle_;
};

// Empty when equal; otherwise the first differing pixel and its channels.
std::string firstDifference(const std::vector<uint32_t>& expected, const std::vector<uint32_t>& actual,
                            int32_t width) {
  if (expected.size() != actual.size())
    return std::to_string(actual.size()) + " pixels where " + std::to_string(expected.size()) +
           " were expected";
  for (size_t i = 0; i < expected.size(); ++i) {
    if (expected[i] == actual[i]) continue;
    char text[160];
    const auto channels = [](uint32_t p) {
      return std::to_string(p & 0xFF) + "," + std::to_string((p >> 8) & 0xFF) + "," +
             std::to_string((p >> 16) & 0xFF) + "," + std::to_string(p >> 24);
    };
    std::snprintf(text, sizeof text, "first difference at (%d, %d): expected RGBA %s, got %s",
                  static_cast<int>(i % width), static_cast<int>(i / width), channels(expected[i]).c_str(),
                  channels(actual[i]).c_str());
    return text;
  }
  return "";
}

// Settings away from the defaults, so that every parameter reaches the module.
const std::vector<double> kPositions = {0.3, 0.25, 0.02};

void describeCycles(const std::string& path, int cycles) {
  if (stillLoaded(path)) fail(path + " is loaded before the first cycle");
  for (int cycle = 0; cycle < cycles; ++cycle) {
    const std::string when = "cycle " + std::to_string(cycle + 1) + ": ";
    Plugin plugin = load(path);
    const int before = threadCount();
    describe(plugin);
    const int after = threadCount();
    if (after != before)
      fail(when + "describing went from " + std::to_string(before) + " to " + std::to_string(after) +
           " threads");
    plugin.library.reset();
    if (stillLoaded(path)) fail(when + path + " is still loaded after it was unloaded");
  }
  std::printf("%d cycles of load, describe and unload: no thread started, the file went every time\n",
              cycles);
}

void aliveAtExit(const std::string& path) {
  // Never unloaded, nor destroyed: a host that exits does neither.
  Plugin& plugin = *new Plugin(load(path));
  describe(plugin);
  const int before = threadCount();
  Instance instance(plugin, 64, 48, kPositions);
  const std::vector<uint32_t> input = fixedPicture(64, 48);
  if (instance.render(input, 0.0) == input) fail("the frame came back unsharpened");
  std::printf("threads: %d before the first frame, %d with an instance alive; leaving\n", before,
              threadCount());
  instance.abandon();
  std::fflush(stdout);
}

void twoThreads(const std::string& path) {
  const int baseline = threadCount();
  Plugin plugin = load(path);
  describe(plugin);
  struct Job {
    int32_t width, height;
    std::vector<double> positions;
  };
  const Job jobs[2] = {{96, 54, {1.0, 0.0, 0.0}}, {37, 71, {0.1, 1.0, 0.02}}};
  constexpr int kRounds = 40;
  std::vector<uint32_t> inputs[2], alone[2];
  for (int j = 0; j < 2; ++j) {
    inputs[j] = fixedPicture(jobs[j].width, jobs[j].height);
    alone[j] = Instance(plugin, jobs[j].width, jobs[j].height, jobs[j].positions).render(inputs[j], 0.0);
    if (alone[j] == inputs[j]) fail("the frame came back unsharpened");
  }
  std::string failures[2];
  std::atomic<int> ready{0};
  auto run = [&](int j) {
    try {
      Instance instance(plugin, jobs[j].width, jobs[j].height, jobs[j].positions);
      ready.fetch_add(1);
      while (ready.load() < 2) std::this_thread::yield();
      for (int round = 0; round < kRounds && failures[j].empty(); ++round)
        if (const std::string d = firstDifference(alone[j], instance.render(inputs[j], round), jobs[j].width);
            !d.empty())
          failures[j] = instance.size() + " instance, round " + std::to_string(round) + ": " + d;
    } catch (const Failure& failure) {
      ready.fetch_add(1);
      failures[j] = failure.message;
    }
  };
  std::thread other(run, 1);
  run(0);
  other.join();
  for (const std::string& failure : failures)
    if (!failure.empty()) fail(failure);
  const int after = threadCount();
  if (after != baseline)
    fail("with both instances destroyed there are " + std::to_string(after) + " threads, " +
         std::to_string(baseline) + " before the plug-in was loaded");
  plugin.deinit();
  plugin.library.reset();
  if (stillLoaded(path)) fail(path + " is still loaded after it was unloaded");
  std::printf("two instances on two threads, %d rounds each: as alone; their threads ended with them\n",
              kRounds);
}

void render(const std::string& path, int32_t width, int32_t height, const std::string& output,
            const std::string& reference) {
  Plugin plugin = load(path);
  describe(plugin);
  const std::vector<uint32_t> frame =
      Instance(plugin, width, height, kPositions).render(fixedPicture(width, height), 0.0);
  std::ofstream out(output, std::ios::binary);
  out.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size() * 4));
  if (!out.flush()) fail(output + ": cannot write");
  if (reference.empty()) return;
  std::ifstream in(reference, std::ios::binary);
  if (!in) fail(reference + ": cannot read");
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<uint32_t> expected(bytes.size() / 4);
  std::copy(bytes.begin(), bytes.begin() + expected.size() * 4, reinterpret_cast<char*>(expected.data()));
  if (const std::string d = firstDifference(expected, frame, width); !d.empty())
    fail(std::to_string(width) + "x" + std::to_string(height) + " against " + reference + ": " + d);
  std::printf("%dx%d: byte for byte as %s\n", width, height, reference.c_str());
}

int32_t dimension(const char* text) {
  const long value = std::strtol(text, nullptr, 10);
  if (value < 1 || value > 16384) fail(std::string("not a frame size: ") + text);
  return static_cast<int32_t>(value);
}

int run(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "describe" && argc == 4) {
    describeCycles(argv[2], std::atoi(argv[3]));
  } else if (mode == "alive-at-exit" && argc == 3) {
    aliveAtExit(argv[2]);
  } else if (mode == "two-threads" && argc == 3) {
    twoThreads(argv[2]);
  } else if (mode == "render" && (argc == 6 || argc == 7)) {
    render(argv[2], dimension(argv[3]), dimension(argv[4]), argv[5], argc == 7 ? argv[6] : "");
  } else {
    std::fputs(
        "usage: frei0r_small_host describe PLUGIN CYCLES | alive-at-exit PLUGIN | two-threads PLUGIN |\n"
        "       render PLUGIN WIDTH HEIGHT OUTPUT [REFERENCE]\n",
        stderr);
    return 2;
  }
  return 0;
}

}  // namespace
}  // namespace korvex::small_host

int main(int argc, char** argv) {
  try {
    return korvex::small_host::run(argc, argv);
  } catch (const korvex::small_host::Failure& failure) {
    std::fprintf(stderr, "frei0r_small_host: %s\n", failure.message.c_str());
    return 1;
  }
}
