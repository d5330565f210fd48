// What one benchmark run measured, and the ways it is written out: the
// table a person reads, and CSV and JSON for scripts and later comparisons.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "reference/reference_filter.h"

namespace korvex::bench {

// Contenders as they appear in the CSV and JSON.
inline constexpr const char* kModule = "module";
// A second module file taking turns with the first (--compare-module).
inline constexpr const char* kCompareModule = "compare_module";
inline constexpr const char* kOpenCv = "opencv";
inline constexpr const char* kScalar = "scalar";
inline constexpr const char* kFloor = "floor";
inline constexpr const char* kContractFloor = "contract_floor";
// The contract floor writing only the luma words a setting changes: timed
// per setting, since the module may leave unchanged words unwritten.
inline constexpr const char* kChangedFloor = "changed_floor";
// The contract floor run after run with no restore between: the way
// korvex_bench --calibrate times it alone.
inline constexpr const char* kContractFloorBackToBack = "contract_floor_back_to_back";
// The module's two passes on one thread, timed call by call.
inline constexpr const char* kHorizontalPass = "horizontal_pass";
inline constexpr const char* kVerticalPass = "vertical_pass";
// The floors do not depend on the settings.
inline constexpr const char* kAnySetting = "any";

struct Measurement {
  std::string frame;    // "1920x1080"
  std::string setting;  // "default", "range 20", or kAnySetting
  reference::Settings settings;
  std::string contender;
  int threads = 1;
  Timing timing;
};

// How the outputs compare, for one frame size and setting.
struct OutputCheck {
  std::string frame;
  std::string setting;
  int64_t pixels = 0;
  int64_t moduleVsReference = 0;  // differing pixels, the worst over the thread counts
  int64_t openCvVsModule = 0;
  int32_t openCvMaxDifference = 0;
  int64_t changedByModule = 0;     // luma the module changed: the pixels past the gate
  int64_t compareVsReference = 0;  // the compared module's differing pixels, when there is one
};

struct Ratio {
  std::string frame;
  std::string setting;
  std::string name;  // e.g. "module_1t/opencv_1t"
  std::string label;
  double value = 0.0;  // negative when a side is missing
  double target = 0.0;
  bool met = false;
};

struct Results {
  std::string modulePath;         // relative to the repository, or the file name
  std::string compareModulePath;  // empty: no module compared
  std::string openCvInfo;
  int runs = 0;
  bool cold = false;         // caches evicted before every run
  bool interleaved = false;  // the contenders of a frame and thread count taken in turn, run by run
  std::string kernels;       // the kernel set the engine was held to; empty: the widest
  std::string floorVectorSet;
  int allThreads = 1;
  std::vector<int> threadCounts;
  std::vector<std::string> frames;
  std::vector<std::string> settings;
  std::vector<Measurement> measurements;
  std::vector<OutputCheck> checks;
  Timing dispatchMicroseconds;  // its fields in microseconds here
  int dispatchesPerSample = 0;
  // One-minute load averages around the run: other work on the machine
  // moves the many-thread timings. Negative when unknown.
  double loadAtStart = -1.0;
  double loadAtEnd = -1.0;

  const Measurement* find(const std::string& frame, const std::string& setting, const std::string& contender,
                          int threads) const;
  std::vector<Ratio> ratios() const;
};

inline constexpr double kDispatchTargetMicroseconds = 20.0;

void printTable(const Results& results, std::ostream& out);
// False with error set, naming the file, when it cannot be written.
bool writeCsv(const Results& results, const std::string& path, std::string& error);
bool writeJson(const Results& results, const std::string& path, std::string& error);

}  // namespace korvex::bench
