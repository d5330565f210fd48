// Our own host application: loads a module, reads its table, owns the
// settings, the host's records and the thread pool behind RunParallel, and
// calls the hooks as a host application would.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/filter_table.h"
#include "runner/frame_buffer.h"
#include "runner/module_library.h"
#include "runner/thread_pool.h"

namespace korvex::runner {

struct HostOptions {
  int threads = 1;      // threads of the pool, the calling one included
  int workerCalls = 0;  // worker calls per RunParallel request; 0: one per thread
  // On 32-bit x86, every call into the module is made with the stack this
  // many bytes past a 16-byte boundary, as a host built by another compiler
  // may do. Ignored elsewhere.
  uint32_t stackMisalignment = 0;
  bool recordDispatches = false;  // keep the workers handed to RunParallel
  // How long the pool's idle threads spin before they sleep.
  std::chrono::microseconds poolSpin = ThreadPool::kDefaultSpin;
};

// Sees a module's worker calls one at a time, as a host may run them. While
// a FilterHost has a watcher, RunParallel runs the calls of a request one
// after another on the calling thread, in index order or reversed, and
// tells the watcher before the first call and after each.
enum class CallOrder { kIndexOrder, kReversed };

class WorkerCallWatcher {
 public:
  virtual ~WorkerCallWatcher() = default;
  virtual void beforeCalls(ParallelWorker worker, int32_t callCount, void* param1) = 0;
  virtual void afterCall(ParallelWorker worker, int32_t index, int32_t callCount, void* param1) = 0;
};

// A slider as the module's table declares it, label still in Shift-JIS.
struct Slider {
  std::string label;
  int32_t defaultValue;
  int32_t minimum;
  int32_t maximum;
};

class FilterHost {
 public:
  // Null with error set when the module cannot be loaded or is not a filter
  // module of ours (no GetFilterTable, no hooks, not three sliders).
  static std::unique_ptr<FilterHost> open(const std::string& modulePath, const HostOptions& options,
                                          std::string& error);
  // The same for a module linked into this program.
  static std::unique_ptr<FilterHost> attach(GetFilterTableFunction getFilterTable, const HostOptions& options,
                                            std::string& error);
  ~FilterHost();
  FilterHost(const FilterHost&) = delete;
  FilterHost& operator=(const FilterHost&) = delete;

  const FilterTable& table() const { return *table_; }
  // GetFilterTable called again, as a host may do at any time.
  const FilterTable* callGetFilterTable() const;
  const std::string& name() const { return name_; }
  const std::string& information() const { return information_; }
  const std::vector<Slider>& sliders() const { return sliders_; }

  // amount, range, threshold; they start at the sliders' defaults.
  int32_t* settings() { return settings_; }
  FilterRecord& filterRecord() { return filterRecord_; }
  void setWorkerCalls(int calls) { options_.workerCalls = calls; }
  // Null: the calls run on the pool again.
  void watchWorkerCalls(WorkerCallWatcher* watcher, CallOrder order = CallOrder::kIndexOrder) {
    watcher_ = watcher;
    callOrder_ = order;
  }

  int32_t updateSettings();
  int32_t processFrame(FrameBuffer& frame);
  int32_t processFrame(FrameRecord& frame);
  int32_t exitFilter();

  // The workers the module has handed to RunParallel, in order, when the
  // options ask for them.
  const std::vector<ParallelWorker>& dispatches() const { return dispatches_; }
  // Runs one empty request on the pool: what a dispatch costs.
  void runEmptyRequest();
  // The pool behind RunParallel, for a host's own work around the frames.
  ThreadPool& pool() { return *pool_; }

 private:
  explicit FilterHost(const HostOptions& options);
  bool bind(GetFilterTableFunction getFilterTable, std::string& error);
  // The module calls this one on whatever stack alignment it has.
  KORVEX_HOST_CALLED static int32_t runParallel(ParallelWorker worker, void* param1, void* param2);
  static void runWorker(int32_t index, int32_t count, void* request);

  std::unique_ptr<ModuleLibrary> library_;
  std::unique_ptr<ThreadPool> pool_;
  HostOptions options_;
  FilterTable* table_ = nullptr;
  GetFilterTableFunction getFilterTable_ = nullptr;
  std::string name_;
  std::string information_;
  std::vector<Slider> sliders_;
  int32_t settings_[kSliderCount] = {};
  FilterRecord filterRecord_{};
  HostServices services_{};
  std::vector<ParallelWorker> dispatches_;
  WorkerCallWatcher* watcher_ = nullptr;
  CallOrder callOrder_ = CallOrder::kIndexOrder;
};

}  // namespace korvex::runner
