// The benchmark: times the module driven by our host's pool against the
// scalar reference of the tests, an OpenCV composition of the same filter
// and the memory floor, on two frame sizes and two settings, and prints the
// medians and their ratios. scripts/bench builds and runs it.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "bench/cache_eviction.h"
#include "bench/contract_floor.h"
#include "bench/memory_floor.h"
#include "bench/opencv_sharpen.h"
#include "bench/report.h"
#include "bench/scene.h"
#include "bench/timing.h"
#include "engine/kernels.h"
#include "host/filter_table.h"
#include "host/sliders.h"
#include "reference/reference_filter.h"
#include "runner/filter_host.h"
#include "runner/frame_buffer.h"
#include "runner/kernel_switch.h"
#include "runner/thread_pool.h"

namespace korvex::bench {
namespace {

constexpr uint64_t kSceneSeed = 20240611;
constexpr int kDefaultRuns = 31;
constexpr int kDispatchSamples = 51;
constexpr int kDispatchesPerSample = 200;

struct FrameSize {
  int32_t width;
  int32_t height;
};
constexpr FrameSize kFrameSizes[] = {{1920, 1080}, {3840, 2160}};

struct NamedSettings {
  const char* name;
  reference::Settings settings;
};
// The sliders' defaults, and the widest range, whose window costs the most.
const NamedSettings kSettings[] = {
    {"default", reference::Settings{kSliders[kAmount].defaultValue, kSliders[kRange].defaultValue,
                                    kSliders[kThreshold].defaultValue}},
    {"range 20", reference::Settings{kSliders[kAmount].defaultValue, kSliders[kRange].maximum,
                                     kSliders[kThreshold].defaultValue}}};

struct Options {
  std::string modulePath = KORVEX_BENCH_MODULE;
  // A second module file timed beside the first, taking turns with it run by
  // run: another build of the module, for a before and after.
  std::string compareModulePath;
  std::string csvPath;
  std::string jsonPath;
  int runs = kDefaultRuns;
  bool quick = false;  // the smaller frame and the default setting only
  bool cold = false;   // every run starts with the frame out of the caches
  // The contenders of a frame size and thread count take turns run by run,
  // so that the machine's drift hits them alike.
  bool interleaved = false;
  // With --interleaved: the module and the floors only, for runs that hold
  // the kernels, where OpenCV and the reference would time the same again.
  bool modulesAndFloorsOnly = false;
  // The kernel set KORVEX_KERNELS holds the engine to, with the engine
  // linked into the benchmark instead of the module file; empty: the file.
  std::string kernels;
  // Only the contract floor, back to back in a process of its own: the
  // calibration that the recorded run sets beside the floor's figures from
  // the rotation.
  bool calibrate = false;
};

void usage(std::ostream& out) {
  out << "usage: [KORVEX_KERNELS=SET] korvex_bench [--module FILE [--compare-module FILE]] [--runs N] "
         "[--csv FILE] [--json FILE] [--quick] [--cold] [--interleaved [--module-and-floors]]\n"
         "       [KORVEX_KERNELS=SET] korvex_bench --calibrate [--runs N] [--quick]\n"
         "  KORVEX_KERNELS=SET  the engine linked in, held to one kernel set: scalar, sse2, avx2 or avx512\n"
         "  --compare-module FILE  a second module file, taking turns with the first (implies "
         "--interleaved)\n"
         "  --calibrate  only the contract floor, back to back, on 1 thread and all\n"
         "  --quick  the smaller frame and the default setting only\n"
         "  --cold   evict the caches before every run (default: the frame is warm from its restore)\n"
         "  --interleaved  the module, OpenCV and the floors take turns run by run (ABAB...)\n"
         "  --module-and-floors  with --interleaved: leave out OpenCV and the scalar reference\n";
}

bool parseOptions(int argc, char** argv, Options& options, bool& help) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    std::string runs;
    if (arg == "--module") {
      if (!value(options.modulePath)) return false;
    } else if (arg == "--compare-module") {
      if (!value(options.compareModulePath)) return false;
      options.interleaved = true;
    } else if (arg == "--calibrate") {
      options.calibrate = true;
    } else if (arg == "--csv") {
      if (!value(options.csvPath)) return false;
    } else if (arg == "--json") {
      if (!value(options.jsonPath)) return false;
    } else if (arg == "--runs") {
      if (!value(runs)) return false;
      options.runs = std::atoi(runs.c_str());
      if (options.runs < 1) return false;
    } else if (arg == "--quick") {
      options.quick = true;
    } else if (arg == "--cold") {
      options.cold = true;
    } else if (arg == "--interleaved") {
      options.interleaved = true;
    } else if (arg == "--module-and-floors") {
      options.modulesAndFloorsOnly = true;
    } else if (arg == "--help") {
      help = true;
    } else {
      return false;
    }
  }
  // The held kernels are the linked engine's; a second file would run its own.
  return options.kernels.empty() || options.compareModulePath.empty();
}

// Holds the linked engine to the kernel set KORVEX_KERNELS names, if this
// processor has it.
bool holdKernels(const std::string& name, std::string& error) {
  const KernelSet* sets[kMaxKernelSets];
  const char* names[kMaxKernelSets];
  const int count = supportedKernelSets(sets);
  for (int i = 0; i < count; ++i) {
    names[i] = sets[i]->name;
    if (name == sets[i]->name) {
      chooseKernels(sets[i]);
      return true;
    }
  }
  error = runner::kernelSwitchProblem(names, count);
  return false;
}

std::vector<int> threadCountsFor(int allThreads) {
  std::vector<int> counts;
  for (int threads : {1, 2, 4, allThreads})
    if (threads <= allThreads && std::find(counts.begin(), counts.end(), threads) == counts.end())
      counts.push_back(threads);
  return counts;
}

int64_t differingPixels(const reference::LumaImage& a, const reference::LumaImage& b,
                        int32_t* maxDifference) {
  int64_t differing = 0;
  int32_t largest = 0;
  for (size_t i = 0; i < a.luma.size(); ++i) {
    const int32_t difference = std::abs(int32_t{a.luma[i]} - int32_t{b.luma[i]});
    differing += difference != 0;
    largest = std::max(largest, difference);
  }
  if (maxDifference != nullptr) *maxDifference = largest;
  return differing;
}

std::string openCvInfo() {
  const std::string build = cv::getBuildInformation();
  std::string framework = "unknown";
  const size_t at = build.find("Parallel framework:");
  if (at != std::string::npos) {
    const size_t start = build.find_first_not_of(' ', at + 19);
    framework = build.substr(start, build.find('\n', start) - start);
  }
  return "OpenCV " + std::string(CV_VERSION) + ", parallel framework " + framework;
}

// The pixels whose luma the setting changes, as the contract floor reads them.
ChangedPixels changedPixels(const reference::LumaImage& input, const reference::LumaImage& output) {
  const int32_t pitch = changedBytesPerRow(input.width);
  ChangedPixels changed(static_cast<size_t>(pitch) * input.height, 0);
  for (int32_t y = 0; y < input.height; ++y)
    for (int32_t x = 0; x < input.width; ++x)
      if (input.at(x, y) != output.at(x, y))
        changed[static_cast<size_t>(y) * pitch + x / 8] |= static_cast<uint8_t>(1u << (x % 8));
  return changed;
}

// Times a one-thread host's dispatches one by one: a frame's first is the
// horizontal pass, its second the vertical pass.
class PassTimer : public runner::WorkerCallWatcher {
 public:
  void beforeCalls(ParallelWorker, int32_t, void*) override { start_ = std::chrono::steady_clock::now(); }
  void afterCall(ParallelWorker, int32_t index, int32_t callCount, void*) override {
    if (index + 1 < callCount) return;
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
    (dispatches_++ % 2 == 0 ? horizontal_ : vertical_).push_back(ms);
  }
  Timing horizontal() const { return summarize(horizontal_); }
  Timing vertical() const { return summarize(vertical_); }

 private:
  std::chrono::steady_clock::time_point start_;
  int64_t dispatches_ = 0;
  std::vector<double> horizontal_;
  std::vector<double> vertical_;
};

// A module's path as the results record it: relative to the folder the
// benchmark runs in (the repository, for scripts/bench) when the file lies
// under it, else its file name, so that no results name a folder of one
// machine.
std::string recordedPath(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code failure;
  const fs::path file = fs::weakly_canonical(fs::absolute(path, failure), failure);
  const fs::path here = fs::weakly_canonical(fs::current_path(failure), failure);
  if (failure) return fs::path(path).filename().string();
  const fs::path relative = file.lexically_relative(here);
  if (relative.empty() || *relative.begin() == "..") return file.filename().string();
  return relative.string();
}

// The one-minute load average, or -1 where the system does not tell.
double loadAverage() {
  std::ifstream file("/proc/loadavg");
  double load = -1.0;
  if (!(file >> load)) return -1.0;
  return load;
}

// A private copy of the module file, loaded for the whole run: the module
// may be rebuilt while the benchmark runs, and every timing must come from
// the same code.
class ModuleSnapshot {
 public:
  // tag tells apart the copies of one run: each file is loaded on its own.
  bool take(const std::string& source, const std::string& tag, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code failure;
    const fs::path target =
        fs::temp_directory_path(failure) / ("korvex_bench_" + std::to_string(getpid()) + tag + ".auf");
    if (!failure) fs::copy_file(source, target, fs::copy_options::overwrite_existing, failure);
    if (failure) {
      error = source + ": cannot copy the module: " + failure.message();
      return false;
    }
    path_ = target.string();
    return true;
  }
  ~ModuleSnapshot() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

constexpr size_t kNoSetting = ~size_t{0};
constexpr std::chrono::microseconds kPoolSettles =
    runner::ThreadPool::kDefaultSpin + std::chrono::milliseconds(1);

// The contract floor's planes: the luma plane in the frame's scratch buffer,
// as the module has it, and the row-sum plane a block of its own at the same
// offset within a line.
struct FloorPlanes {
  explicit FloorPlanes(runner::FrameBuffer& frame)
      : luma(reinterpret_cast<float*>(frame.temp())),
        block(static_cast<size_t>(runner::planePitchFor(frame.width())) * frame.height() + 2 * kLineFloats) {
    const uintptr_t lineOffset = reinterpret_cast<uintptr_t>(luma) % kLineBytes;
    const uintptr_t start =
        (reinterpret_cast<uintptr_t>(block.data()) + kLineBytes - 1) / kLineBytes * kLineBytes;
    rowSums = reinterpret_cast<float*>(start + lineOffset);
  }
  static constexpr uintptr_t kLineBytes = 64;
  static constexpr size_t kLineFloats = kLineBytes / sizeof(float);
  float* luma;
  std::vector<float> block;
  float* rowSums = nullptr;
};

struct InterleavedContender {
  const char* contender;
  size_t setting;  // index into kSettings, or kNoSetting
  std::function<void()> work;
  // Untimed, after the restore: the module's settings are module-global, so
  // a host hands them over again before each of its frames.
  std::function<void()> before = [] {};
};

class Benchmark {
 public:
  // modulePath and compareModulePath are the snapshots' paths; an empty
  // compareModulePath times the one module.
  Benchmark(const Options& options, const std::string& modulePath, const std::string& compareModulePath,
            Results& results)
      : options_(options), modulePath_(modulePath), compareModulePath_(compareModulePath), results_(results) {
    if (options.cold) eviction_ = std::make_unique<CacheEviction>();
  }

  // False with error set when the module cannot be loaded or fails a frame.
  bool run(std::string& error) {
    // A module that cannot be loaded is reported before anything is timed.
    if (!openHost(1, error)) return failedToOpen(error);
    if (!compareModulePath_.empty() && !openHost(1, error, true)) return failedToOpen(error);
    for (const FrameSize& size : kFrameSizes) {
      if (options_.quick && size.width > kFrameSizes[0].width) continue;
      runner::FrameBuffer frame(runner::FrameLayout{size.width, size.height, size.width});
      for (const SceneInfo& info : kScenes) {
        // The results key every timing by this name: the frame size and the scene.
        const std::string frameName =
            std::to_string(size.width) + "x" + std::to_string(size.height) + " " + info.name;
        results_.frames.push_back(frameName);
        std::cerr << "scene " << frameName << "\n";
        const Scene scene(info.kind, size.width, size.height, kSceneSeed);
        changed_.clear();
        for (const NamedSettings& setting : kSettings) {
          if (options_.quick && &setting != &kSettings[0]) continue;
          if (results_.frames.size() == 1) results_.settings.push_back(setting.name);
          if (options_.interleaved ? !checkSetting(frameName, setting, scene, frame, error)
                                   : !runSetting(frameName, setting, scene, frame, error))
            return false;
          if (!timePasses(frameName, setting, scene, frame, error)) return false;
        }
        if (options_.interleaved) {
          if (!runInterleaved(frameName, scene, frame, error)) return false;
        } else {
          runFloor(frameName, scene, frame);
        }
      }
    }
    return runDispatch(error);
  }

 private:
  // A host of the module, or with compare set, of the module it is compared with.
  std::unique_ptr<runner::FilterHost> openHost(int threads, std::string& error, bool compare = false) const {
    if (compare) return runner::FilterHost::open(compareModulePath_, runner::HostOptions{threads}, error);
    if (options_.kernels.empty())
      return runner::FilterHost::open(modulePath_, runner::HostOptions{threads}, error);
    return runner::FilterHost::attach(GetFilterTable, runner::HostOptions{threads}, error);
  }

  // A host on the setting, its first frame (which allocates the module's
  // plane) already run, so that the steady state is timed.
  std::unique_ptr<runner::FilterHost> settledHost(int threads, const reference::Settings& s,
                                                  const Scene& scene, runner::FrameBuffer& frame,
                                                  const std::string& frameName, std::string& error,
                                                  bool compare = false) const {
    std::unique_ptr<runner::FilterHost> host = openHost(threads, error, compare);
    if (!host) {
      failedToOpen(error);
      return nullptr;
    }
    host->settings()[kAmount] = s.amount;
    host->settings()[kRange] = s.range;
    host->settings()[kThreshold] = s.threshold;
    host->updateSettings();
    scene.restore(frame);
    if (host->processFrame(frame) == 0) {
      error = (compare ? options_.compareModulePath : options_.modulePath) + ": ProcessFrame failed on a " +
              frameName + " frame";
      return nullptr;
    }
    return host;
  }

  // The loader names the copy; the person running the benchmark knows the original.
  bool failedToOpen(std::string& error) const {
    const bool compare = !compareModulePath_.empty() && error.find(compareModulePath_) != std::string::npos;
    const std::string& copy = compare ? compareModulePath_ : modulePath_;
    const std::string& original = compare ? options_.compareModulePath : options_.modulePath;
    for (size_t at = error.find(copy); at != std::string::npos; at = error.find(copy, at))
      error.replace(at, copy.size(), original);
    if (error.find(original) == std::string::npos) error = original + ": " + error;
    return false;
  }

  // Before every timed run: the input back in the frame, and with --cold,
  // out of the caches.
  void prepare(const Scene& scene, runner::FrameBuffer& frame) {
    scene.restore(frame);
    if (eviction_) eviction_->evict();
  }

  void record(const std::string& frame, const std::string& setting, const reference::Settings& settings,
              const char* contender, int threads, const Timing& timing) {
    results_.measurements.push_back(Measurement{frame, setting, settings, contender, threads, timing});
    std::cerr << "  " << setting << " " << contender << " " << threads << " thread(s): " << timing.medianMs
              << " ms\n";
  }

  bool runSetting(const std::string& frameName, const NamedSettings& setting, const Scene& scene,
                  runner::FrameBuffer& frame, std::string& error) {
    const reference::Settings& s = setting.settings;
    OutputCheck check{frameName, setting.name};
    check.pixels = static_cast<int64_t>(scene.width()) * scene.height();

    // The scalar reference works on a luma plane of its own; only the
    // filter itself is timed. The frame is restored all the same, so that
    // every contender finds the caches in the same state.
    auto restore = [&] { prepare(scene, frame); };
    const reference::LumaImage input = scene.luma();
    reference::LumaImage expected;
    record(frameName, setting.name, s, kScalar, 1,
           timeRuns(options_.runs, restore, [&] { expected = reference::sharpen(input, s); }));

    reference::LumaImage moduleOutput;
    for (int threads : results_.threadCounts) {
      std::unique_ptr<runner::FilterHost> host = settledHost(threads, s, scene, frame, frameName, error);
      if (!host) return false;
      record(frameName, setting.name, s, kModule, threads,
             timeRuns(options_.runs, restore, [&] { host->processFrame(frame); }));
      const reference::LumaImage output = lumaOf(frame);
      check.moduleVsReference = std::max(check.moduleVsReference, differingPixels(output, expected, nullptr));
      if (threads == 1) moduleOutput = output;
      host->exitFilter();
    }
    check.changedByModule = differingPixels(moduleOutput, input, nullptr);
    changed_.push_back(changedPixels(input, expected));

    for (int threads : results_.threadCounts) {
      cv::setNumThreads(threads);
      OpenCvSharpen peer;
      scene.restore(frame);
      peer.run(frame, s);
      record(frameName, setting.name, s, kOpenCv, threads,
             timeRuns(options_.runs, restore, [&] { peer.run(frame, s); }));
      if (threads == 1)
        check.openCvVsModule = differingPixels(lumaOf(frame), moduleOutput, &check.openCvMaxDifference);
    }
    results_.checks.push_back(check);
    return true;
  }

  void runFloor(const std::string& frameName, const Scene& scene, runner::FrameBuffer& frame) {
    auto restore = [&] { prepare(scene, frame); };
    const FloorPlanes planes(frame);
    float* lumaPlane = planes.luma;
    float* rowSumPlane = planes.rowSums;
    for (int threads : results_.threadCounts) {
      runner::ThreadPool pool(threads);
      scene.restore(frame);
      touchFrame(pool, frame);
      record(frameName, kAnySetting, reference::Settings{}, kFloor, threads,
             timeRuns(options_.runs, restore, [&] { touchFrame(pool, frame); }));
      ContractFloor::run(pool, frame, lumaPlane, rowSumPlane);
      record(
          frameName, kAnySetting, reference::Settings{}, kContractFloor, threads,
          timeRuns(options_.runs, restore, [&] { ContractFloor::run(pool, frame, lumaPlane, rowSumPlane); }));
      for (size_t k = 0; k < changed_.size(); ++k)
        record(frameName, results_.settings[k], kSettings[k].settings, kChangedFloor, threads,
               timeRuns(options_.runs, restore,
                        [&] { ContractFloor::run(pool, frame, lumaPlane, rowSumPlane, &changed_[k]); }));
    }
  }

  // The module's output against the reference on one thread, timing the
  // reference; the interleaved rounds time the module.
  bool checkSetting(const std::string& frameName, const NamedSettings& setting, const Scene& scene,
                    runner::FrameBuffer& frame, std::string& error) {
    const reference::Settings& s = setting.settings;
    OutputCheck check{frameName, setting.name};
    check.pixels = static_cast<int64_t>(scene.width()) * scene.height();
    const reference::LumaImage input = scene.luma();
    reference::LumaImage expected;
    if (options_.modulesAndFloorsOnly)
      expected = reference::sharpen(input, s);
    else
      record(frameName, setting.name, s, kScalar, 1,
             timeRuns(
                 options_.runs, [&] { prepare(scene, frame); },
                 [&] { expected = reference::sharpen(input, s); }));
    std::unique_ptr<runner::FilterHost> host = settledHost(1, s, scene, frame, frameName, error);
    if (!host) return false;
    const reference::LumaImage output = lumaOf(frame);
    check.moduleVsReference = differingPixels(output, expected, nullptr);
    check.changedByModule = differingPixels(output, input, nullptr);
    host->exitFilter();
    if (!compareModulePath_.empty()) {
      std::unique_ptr<runner::FilterHost> other = settledHost(1, s, scene, frame, frameName, error, true);
      if (!other) return false;
      check.compareVsReference = differingPixels(lumaOf(frame), expected, nullptr);
      other->exitFilter();
    }
    results_.checks.push_back(check);
    expected_.push_back(std::move(expected));
    changed_.push_back(changedPixels(input, expected_.back()));
    return true;
  }

  // The module, the OpenCV composition and the floors of one frame size,
  // taken in turn run by run at each thread count.
  bool runInterleaved(const std::string& frameName, const Scene& scene, runner::FrameBuffer& frame,
                      std::string& error) {
    const FloorPlanes planes(frame);
    float* lumaPlane = planes.luma;
    float* rowSumPlane = planes.rowSums;
    const size_t settingCount = changed_.size();
    const size_t firstCheck = results_.checks.size() - settingCount;
    for (int threads : results_.threadCounts) {
      std::vector<std::unique_ptr<runner::FilterHost>> hosts;
      std::vector<std::unique_ptr<runner::FilterHost>> compareHosts;
      std::vector<std::unique_ptr<OpenCvSharpen>> peers;
      cv::setNumThreads(threads);
      for (size_t k = 0; k < settingCount; ++k) {
        hosts.push_back(settledHost(threads, kSettings[k].settings, scene, frame, frameName, error));
        if (!hosts.back()) return false;
        if (!compareModulePath_.empty()) {
          compareHosts.push_back(
              settledHost(threads, kSettings[k].settings, scene, frame, frameName, error, true));
          if (!compareHosts.back()) return false;
        }
        peers.push_back(std::make_unique<OpenCvSharpen>());
        if (options_.modulesAndFloorsOnly) continue;
        scene.restore(frame);
        peers.back()->run(frame, kSettings[k].settings);
      }
      runner::ThreadPool pool(threads);
      std::vector<InterleavedContender> contenders;
      for (size_t k = 0; k < settingCount; ++k) {
        runner::FilterHost* host = hosts[k].get();
        contenders.push_back(
            {kModule, k, [&frame, host] { host->processFrame(frame); }, [host] { host->updateSettings(); }});
        if (compareHosts.empty()) continue;
        runner::FilterHost* other = compareHosts[k].get();
        contenders.push_back({kCompareModule, k, [&frame, other] { other->processFrame(frame); },
                              [other] { other->updateSettings(); }});
      }
      for (size_t k = 0; k < settingCount && !options_.modulesAndFloorsOnly; ++k) {
        OpenCvSharpen* peer = peers[k].get();
        const reference::Settings s = kSettings[k].settings;
        contenders.push_back({kOpenCv, k, [&frame, peer, s] { peer->run(frame, s); }});
      }
      contenders.push_back(
          {kContractFloor, kNoSetting, [&] { ContractFloor::run(pool, frame, lumaPlane, rowSumPlane); }});
      for (size_t k = 0; k < settingCount; ++k)
        contenders.push_back({kChangedFloor, k, [&, k] {
                                ContractFloor::run(pool, frame, lumaPlane, rowSumPlane, &changed_[k]);
                              }});
      contenders.push_back({kFloor, kNoSetting, [&] { touchFrame(pool, frame); }});
      std::vector<std::function<void()>> works;
      for (const InterleavedContender& c : contenders) works.push_back(c.work);
      const std::vector<Timing> timings = timeInterleaved(
          options_.runs,
          [&](size_t k) {
            // Every contender brings a pool of its own, whose idle threads
            // spin a while after each request: on many threads, the next
            // contender waits until they sleep, so that it has the cores
            // to itself.
            if (threads > 1) std::this_thread::sleep_for(kPoolSettles);
            prepare(scene, frame);
            contenders[k].before();
          },
          works);
      for (size_t i = 0; i < contenders.size(); ++i) {
        const InterleavedContender& c = contenders[i];
        if (c.setting == kNoSetting)
          record(frameName, kAnySetting, reference::Settings{}, c.contender, threads, timings[i]);
        else
          record(frameName, kSettings[c.setting].name, kSettings[c.setting].settings, c.contender, threads,
                 timings[i]);
      }
      // The floor leaves the frame as it was, so it can also run back to
      // back with no restore between runs, as korvex_bench --calibrate
      // runs it alone.
      record(frameName, kAnySetting, reference::Settings{}, kContractFloorBackToBack, threads,
             timeRuns(
                 options_.runs, [] {}, [&] { ContractFloor::run(pool, frame, lumaPlane, rowSumPlane); }));
      // Every thread count's output against the reference, and OpenCV's.
      auto differingFromReference = [&](runner::FilterHost& host, size_t k) {
        scene.restore(frame);
        host.updateSettings();
        host.processFrame(frame);
        const int64_t differing = differingPixels(lumaOf(frame), expected_[k], nullptr);
        host.exitFilter();
        return differing;
      };
      for (size_t k = 0; k < settingCount; ++k) {
        OutputCheck& check = results_.checks[firstCheck + k];
        check.moduleVsReference = std::max(check.moduleVsReference, differingFromReference(*hosts[k], k));
        if (!compareHosts.empty())
          check.compareVsReference =
              std::max(check.compareVsReference, differingFromReference(*compareHosts[k], k));
        if (threads != 1 || options_.modulesAndFloorsOnly) continue;
        scene.restore(frame);
        peers[k]->run(frame, kSettings[k].settings);
        check.openCvVsModule = differingPixels(lumaOf(frame), expected_[k], &check.openCvMaxDifference);
      }
    }
    expected_.clear();
    return true;
  }

  // HorizontalPass and VerticalPass of the module on one thread, each
  // dispatch timed on its own.
  bool timePasses(const std::string& frameName, const NamedSettings& setting, const Scene& scene,
                  runner::FrameBuffer& frame, std::string& error) {
    std::unique_ptr<runner::FilterHost> host =
        settledHost(1, setting.settings, scene, frame, frameName, error);
    if (!host) return false;
    PassTimer timer;
    host->watchWorkerCalls(&timer);
    timeRuns(
        options_.runs, [&] { prepare(scene, frame); }, [&] { host->processFrame(frame); });
    host->watchWorkerCalls(nullptr);
    host->exitFilter();
    record(frameName, setting.name, setting.settings, kHorizontalPass, 1, timer.horizontal());
    record(frameName, setting.name, setting.settings, kVerticalPass, 1, timer.vertical());
    return true;
  }

  bool runDispatch(std::string& error) {
    std::unique_ptr<runner::FilterHost> host = openHost(results_.allThreads, error);
    if (!host) return failedToOpen(error);
    for (int i = 0; i < kDispatchesPerSample; ++i) host->runEmptyRequest();
    // Timed in batches: one dispatch is near the clock's own cost. Timing
    // keeps milliseconds; here every sample is in microseconds per dispatch.
    std::vector<double> microseconds;
    for (int sample = 0; sample < kDispatchSamples; ++sample) {
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < kDispatchesPerSample; ++i) host->runEmptyRequest();
      const auto end = std::chrono::steady_clock::now();
      microseconds.push_back(std::chrono::duration<double, std::micro>(end - start).count() /
                             kDispatchesPerSample);
    }
    results_.dispatchMicroseconds = summarize(std::move(microseconds));
    results_.dispatchesPerSample = kDispatchesPerSample;
    std::cerr << "  empty dispatch: " << results_.dispatchMicroseconds.medianMs << " us\n";
    return true;
  }

  const Options& options_;
  const std::string modulePath_;
  const std::string compareModulePath_;
  Results& results_;
  std::unique_ptr<CacheEviction> eviction_;
  // Per setting of the current frame size: the pixels it changes, and with
  // --interleaved the reference's output.
  std::vector<ChangedPixels> changed_;
  std::vector<reference::LumaImage> expected_;
};

// The contract floor alone, back to back with no restore between runs, on
// one thread and on all: a process that times nothing else, so that its
// figures show what the floor's traffic costs without the other contenders'
// memory in the caches.
void calibrate(const Options& options, std::ostream& out) {
  const int allThreads = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  out << "contract floor, " << ContractFloor::vectorSet() << ", median and minimum ms per frame over "
      << options.runs << " runs\n";
  for (const FrameSize& size : kFrameSizes) {
    if (options.quick && size.width > kFrameSizes[0].width) continue;
    runner::FrameBuffer frame(runner::FrameLayout{size.width, size.height, size.width});
    Scene(SceneKind::kShapes, size.width, size.height, kSceneSeed).restore(frame);
    const FloorPlanes planes(frame);
    for (int threads : {1, allThreads}) {
      runner::ThreadPool pool(threads);
      ContractFloor::run(pool, frame, planes.luma, planes.rowSums);
      const Timing t = timeRuns(
          options.runs, [] {}, [&] { ContractFloor::run(pool, frame, planes.luma, planes.rowSums); });
      char line[160];
      std::snprintf(line, sizeof line, "%dx%d  %-10s median %.3f  min %.3f\n", size.width, size.height,
                    (std::to_string(threads) + (threads == 1 ? " thread" : " threads")).c_str(), t.medianMs,
                    t.minMs);
      out << line;
      if (threads == allThreads) break;
    }
  }
}

}  // namespace
}  // namespace korvex::bench

int main(int argc, char** argv) {
  using namespace korvex::bench;
  Options options;
  bool help = false;
  if (!parseOptions(argc, argv, options, help)) {
    usage(std::cerr);
    return 2;
  }
  if (help) {
    usage(std::cout);
    return 0;
  }
  if (const char* forced = std::getenv("KORVEX_KERNELS")) options.kernels = forced;
  if (options.calibrate) {
    calibrate(options, std::cout);
    return 0;
  }
  Results results;
  results.modulePath = recordedPath(options.modulePath);
  if (!options.compareModulePath.empty()) results.compareModulePath = recordedPath(options.compareModulePath);
  results.openCvInfo = openCvInfo();
  results.runs = options.runs;
  results.cold = options.cold;
  results.interleaved = options.interleaved;
  results.kernels = options.kernels;
  results.floorVectorSet = ContractFloor::vectorSet();
  results.allThreads = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  results.threadCounts = threadCountsFor(results.allThreads);

  results.loadAtStart = loadAverage();
  std::string error;
  if (!options.kernels.empty() && !holdKernels(options.kernels, error)) {
    std::cerr << "korvex_bench: " << error << "\n";
    return 2;
  }
  ModuleSnapshot module;
  ModuleSnapshot compareModule;
  if (!module.take(options.modulePath, "", error) ||
      (!options.compareModulePath.empty() &&
       !compareModule.take(options.compareModulePath, "_compare", error)) ||
      !Benchmark(options, module.path(), compareModule.path(), results).run(error)) {
    std::cerr << "korvex_bench: " << error << "\n";
    return 1;
  }
  results.loadAtEnd = loadAverage();
  printTable(results, std::cout);
  if (!options.csvPath.empty() && !writeCsv(results, options.csvPath, error)) {
    std::cerr << "korvex_bench: " << error << "\n";
    return 1;
  }
  if (!options.jsonPath.empty() && !writeJson(results, options.jsonPath, error)) {
    std::cerr << "korvex_bench: " << error << "\n";
    return 1;
  }
  return 0;
}
