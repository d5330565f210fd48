#include "runner/filter_host.h"

#include <type_traits>

#if defined(__i386__)
#include "pe_loader/stack_call.h"
#endif

namespace korvex::runner {
namespace {

// The host whose hook call is in progress on this thread: RunParallel has no
// argument of its own to find it by.
thread_local FilterHost* currentHost = nullptr;

struct HookScope {
  explicit HookScope(FilterHost* host) : previous(currentHost) { currentHost = host; }
  ~HookScope() { currentHost = previous; }
  FilterHost* previous;
};

struct Request {
  ParallelWorker worker;
  void* param1;
  void* param2;
  uint32_t stackMisalignment;
};

template <typename T>
uint32_t toWord(T value) {
  if constexpr (std::is_pointer_v<T>)
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value));
  else
    return static_cast<uint32_t>(value);
}

// Calls a function of the module, on a misaligned stack when asked to.
template <typename R, typename... Args>
R callModule([[maybe_unused]] uint32_t stackMisalignment, R (*function)(Args...), Args... args) {
#if defined(__i386__)
  if (stackMisalignment != 0) {
    const uint32_t words[] = {toWord(args)..., 0};
    const uint32_t result = korvexCallWithStack(reinterpret_cast<const void*>(function), words,
                                                sizeof...(Args), stackMisalignment);
    if constexpr (std::is_pointer_v<R>)
      return reinterpret_cast<R>(static_cast<uintptr_t>(result));
    else if constexpr (!std::is_void_v<R>)
      return static_cast<R>(result);
    else
      return;
  }
#endif
  return function(args...);
}

}  // namespace

FilterHost::FilterHost(const HostOptions& options) : options_(options) {
#if !defined(__i386__)
  options_.stackMisalignment = 0;  // only 32-bit x86 hosts call on a misaligned stack
#endif
}

std::unique_ptr<FilterHost> FilterHost::open(const std::string& modulePath, const HostOptions& options,
                                             std::string& error) {
  std::unique_ptr<FilterHost> host(new FilterHost(options));
  host->library_ = ModuleLibrary::open(modulePath, host->options_.stackMisalignment, error);
  if (!host->library_) return nullptr;
  auto getFilterTable = reinterpret_cast<GetFilterTableFunction>(host->library_->symbol("GetFilterTable"));
  if (getFilterTable == nullptr) {
    error = "not a filter module: it exports no GetFilterTable";
    return nullptr;
  }
  if (!host->bind(getFilterTable, error)) return nullptr;
  return host;
}

std::unique_ptr<FilterHost> FilterHost::attach(GetFilterTableFunction getFilterTable,
                                               const HostOptions& options, std::string& error) {
  std::unique_ptr<FilterHost> host(new FilterHost(options));
  if (!host->bind(getFilterTable, error)) return nullptr;
  return host;
}

bool FilterHost::bind(GetFilterTableFunction getFilterTable, std::string& error) {
  getFilterTable_ = getFilterTable;
  FilterTable* table = const_cast<FilterTable*>(callGetFilterTable());
  if (table == nullptr || table->sliderCount != kSliderCount || table->processFrame == nullptr ||
      table->updateSettings == nullptr || table->exitFilter == nullptr || table->sliderLabels == nullptr ||
      table->sliderDefaults == nullptr || table->sliderMinimums == nullptr ||
      table->sliderMaximums == nullptr) {
    error = "not a korvex filter module: its table lacks the three sliders and hooks";
    return false;
  }
  table_ = table;
  name_ = table->name != nullptr ? table->name : "";
  information_ = table->information != nullptr ? table->information : "";
  for (int32_t i = 0; i < kSliderCount; ++i) {
    sliders_.push_back(Slider{table->sliderLabels[i] != nullptr ? table->sliderLabels[i] : "",
                              table->sliderDefaults[i], table->sliderMinimums[i], table->sliderMaximums[i]});
    settings_[i] = table->sliderDefaults[i];
  }
  pool_ = std::make_unique<ThreadPool>(options_.threads < 1 ? 1 : options_.threads, options_.poolSpin);
  services_.runParallel = &FilterHost::runParallel;
  filterRecord_.settings = settings_;
  filterRecord_.services = &services_;
  return true;
}

FilterHost::~FilterHost() = default;

const FilterTable* FilterHost::callGetFilterTable() const {
  return callModule(options_.stackMisalignment, getFilterTable_);
}

int32_t FilterHost::updateSettings() {
  HookScope scope(this);
  return callModule(options_.stackMisalignment, table_->updateSettings, &filterRecord_);
}

int32_t FilterHost::processFrame(FrameBuffer& frame) { return processFrame(frame.record()); }

int32_t FilterHost::processFrame(FrameRecord& frame) {
  HookScope scope(this);
  return callModule(options_.stackMisalignment, table_->processFrame, &filterRecord_, &frame);
}

int32_t FilterHost::exitFilter() {
  HookScope scope(this);
  return callModule(options_.stackMisalignment, table_->exitFilter);
}

KORVEX_HOST_CALLED int32_t FilterHost::runParallel(ParallelWorker worker, void* param1, void* param2) {
  FilterHost* host = currentHost;
  if (host == nullptr) return 0;
  if (host->options_.recordDispatches) host->dispatches_.push_back(worker);
  Request request{worker, param1, param2, host->options_.stackMisalignment};
  const int calls = host->options_.workerCalls > 0 ? host->options_.workerCalls : host->pool_->threads();
  if (WorkerCallWatcher* watcher = host->watcher_) {
    watcher->beforeCalls(worker, calls, param1);
    for (int32_t k = 0; k < calls; ++k) {
      const int32_t index = host->callOrder_ == CallOrder::kReversed ? calls - 1 - k : k;
      runWorker(index, calls, &request);
      watcher->afterCall(worker, index, calls, param1);
    }
    return 1;
  }
  host->pool_->run(calls, &FilterHost::runWorker, &request);
  return 1;
}

void FilterHost::runWorker(int32_t index, int32_t count, void* request) {
  const Request& r = *static_cast<const Request*>(request);
  callModule(r.stackMisalignment, r.worker, index, count, r.param1, r.param2);
}

void FilterHost::runEmptyRequest() {
  pool_->run(
      pool_->threads(), [](int32_t, int32_t, void*) {}, nullptr);
}

}  // namespace korvex::runner
