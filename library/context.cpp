// The library's functions: contexts, settings, and pictures checked and
// handed to the passes.
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "engine/plane_job.h"
#include "host/sliders.h"
#include "korvex/korvex.h"
#include "library/setting_bounds.h"
#include "library/shared_resources.h"
#include "library/sharpen_grid.h"

using namespace korvex;
using namespace korvex::library;

struct korvex_context {
  std::atomic<int32_t> settings[kSliderCount];
  int32_t threadCount = 0;
  bool ownThreads = false;
  korvex_threads threads{};
  // Scratch from the caller's allocator goes back before each call returns.
  std::unique_ptr<ScratchCache> ownScratch;

  // The shared pool and cache, taken at the first frame that needs them.
  std::mutex sharedLock;
  SharedResources* shared = nullptr;

  ~korvex_context() {
    if (shared != nullptr) SharedResources::release();
  }
};

namespace {

constexpr int kMinimumDepth = 8;
constexpr int kWordBits = 16;
constexpr int kRgbChannels = 3;
constexpr int kRgbaChannels = 4;

// The detail of the last failure on this thread, and the context it befell.
// Plain storage: a thread_local with a destructor would keep a plug-in that
// links the library from ever being unloaded.
constexpr size_t kDetailBytes = 256;
struct Failure {
  const korvex_context* context;
  char message[kDetailBytes];
};
thread_local Failure lastFailure;

int fail(const korvex_context* context, int error, const std::string& message) {
  lastFailure.context = context;
  const size_t length = message.size() < kDetailBytes - 1 ? message.size() : kDetailBytes - 1;
  std::memcpy(lastFailure.message, message.data(), length);
  lastFailure.message[length] = '\0';
  return error;
}

int succeed(const korvex_context* context) {
  if (lastFailure.context == context) lastFailure.context = nullptr;
  return KORVEX_OK;
}

std::string size(int64_t width, int64_t height) { return std::to_string(width) + "x" + std::to_string(height); }

void runInline(void*, int32_t count, korvex_task task, void* job) {
  for (int32_t index = 0; index < count; ++index) task(job, index, count);
}

void runOnPool(void* user, int32_t count, korvex_task task, void* job) {
  static_cast<WorkPool*>(user)->run(count, task, job);
}

// The bytes from the first sample of a picture to its last, and whether
// the rows leave room for themselves.
struct Span {
  size_t rowSpan;  // bytes of one row's samples
  size_t total;
  bool fits;
};

Span spanOf(int32_t width, int32_t height, size_t pixelBytes, size_t sampleBytes, ptrdiff_t stride) {
  Span span{};
  span.rowSpan = static_cast<size_t>(width - 1) * pixelBytes + sampleBytes;
  span.fits = height == 1 || (stride > 0 && static_cast<size_t>(stride) >= span.rowSpan);
  span.total = span.fits ? static_cast<size_t>(height - 1) * (height > 1 ? static_cast<size_t>(stride) : 0) + span.rowSpan
                         : 0;
  return span;
}

bool apart(const void* a, const void* b, size_t bytes) {
  const auto x = reinterpret_cast<uintptr_t>(a);
  const auto y = reinterpret_cast<uintptr_t>(b);
  return x + bytes <= y || y + bytes <= x;
}

// Copies what an out-of-place call leaves as it came: the samples that
// will be sharpened in out, from in.
void copySamples(const uint8_t* in, ptrdiff_t inStride, uint8_t* out, ptrdiff_t outStride, int32_t width,
                 int32_t height, size_t pixelBytes, size_t copiedBytes) {
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* from = in + y * inStride;
    uint8_t* to = out + y * outStride;
    if (pixelBytes == copiedBytes) {
      std::memcpy(to, from, static_cast<size_t>(width) * pixelBytes);
      continue;
    }
    for (int32_t x = 0; x < width; ++x) std::memcpy(to + x * pixelBytes, from + x * pixelBytes, copiedBytes);
  }
}

// Where a call's samples lie, whatever they are.
struct Layout {
  const void* in;
  void* out;
  int32_t width;
  int32_t height;
  ptrdiff_t inStride;
  ptrdiff_t outStride;
  size_t sampleBytes;
  size_t ownedBytes;  // of each pixel, from its first sample: what an out-of-place call copies
};

// Checks the picture's size and rows, copies what an out-of-place call
// starts from into out, and fills in where rows (whose channels, depth and
// kind are set) lie: in out.
int prepareSamples(korvex_context* context, const Layout& p, picture::LumaRows& rows) {
  if (p.in == nullptr || p.out == nullptr) return fail(context, KORVEX_ERROR_INVALID, "no samples");
  if (p.width < 1 || p.height < 1) return fail(context, KORVEX_ERROR_INVALID, "a picture of " + size(p.width, p.height));
  if (static_cast<uint64_t>(p.width) * static_cast<uint64_t>(rows.channels) > INT32_MAX || planePitchOf(p.width) == 0)
    return fail(context, KORVEX_ERROR_TOO_LARGE, "a picture of " + size(p.width, p.height));
  const size_t pixelBytes = static_cast<size_t>(rows.channels) * p.sampleBytes;
  const Span in = spanOf(p.width, p.height, pixelBytes, p.ownedBytes, p.inStride);
  const Span out = spanOf(p.width, p.height, pixelBytes, p.ownedBytes, p.outStride);
  if (!in.fits || !out.fits)
    return fail(context, KORVEX_ERROR_INVALID,
                "rows of " + std::to_string(in.fits ? p.outStride : p.inStride) + " bytes for " +
                    std::to_string(in.rowSpan) + " bytes of samples");
  const bool inPlace = p.in == p.out && p.inStride == p.outStride;
  if (!inPlace && !apart(p.in, p.out, in.total > out.total ? in.total : out.total))
    return fail(context, KORVEX_ERROR_INVALID, "an output that overlaps its input");
  if (!inPlace)
    copySamples(static_cast<const uint8_t*>(p.in), p.inStride, static_cast<uint8_t*>(p.out), p.outStride, p.width,
                p.height, pixelBytes, p.ownedBytes);
  rows.samples = static_cast<uint8_t*>(p.out);
  rows.rowBytes = p.height > 1 ? static_cast<size_t>(p.outStride) : out.rowSpan;
  rows.width = p.width;
  rows.rows = p.height;
  return KORVEX_OK;
}

// The context's threads and scratch for one call, or an error.
int prepare(korvex_context* context, Threads& threads, ScratchCache*& scratch) {
  SharedResources* shared = nullptr;
  const bool needsShared = !context->ownScratch || (!context->ownThreads && context->threadCount != 1);
  if (needsShared) {
    std::lock_guard<std::mutex> guard(context->sharedLock);
    if (context->shared == nullptr) context->shared = SharedResources::acquire();
    shared = context->shared;
    if (shared == nullptr) return fail(context, KORVEX_ERROR_NO_MEMORY, "the shared threads could not be started");
  }
  scratch = context->ownScratch ? context->ownScratch.get() : &shared->cache();
  if (context->ownThreads)
    threads = Threads{context->threads.user, context->threads.threads, context->threads.run};
  else if (context->threadCount == 1)
    threads = Threads{nullptr, 1, runInline};
  else
    threads = Threads{&shared->pool(), shared->pool().threads(), runOnPool};
  return KORVEX_OK;
}

// The picture, or each of its fields, through the passes.
int sharpenRows(korvex_context* context, picture::LumaRows rows, const korvex_options* options) {
  Threads threads{};
  ScratchCache* scratch = nullptr;
  if (const int error = prepare(context, threads, scratch); error != KORVEX_OK) return error;
  library::Settings settings{context->settings[kAmount].load(), context->settings[kRange].load(),
                             context->settings[kThreshold].load()};
  if (options != nullptr && options->settings != nullptr)
    settings = library::Settings{boundedSetting(kAmount, options->settings[kAmount], nullptr),
                                 boundedSetting(kRange, options->settings[kRange], nullptr),
                                 boundedSetting(kThreshold, options->settings[kThreshold], nullptr)};
  const unsigned flags = options != nullptr ? options->flags : 0;
  const bool fields = (flags & KORVEX_FIELDS) != 0 && rows.rows > 1;
  const int32_t parts = fields ? 2 : 1;
  for (int32_t part = 0; part < parts; ++part) {
    picture::LumaRows field = rows;
    if (fields) {
      field.samples += part * rows.rowBytes;
      field.rowBytes *= 2;
      field.rows = (rows.rows - part + 1) / 2;
    }
    if (sharpenGrid(field, settings, threads, *scratch) != KORVEX_OK)
      return fail(context, KORVEX_ERROR_NO_MEMORY, "no memory for the scratch of a picture of " +
                                                        size(field.width, field.rows));
  }
  return succeed(context);
}

}  // namespace

extern "C" {

unsigned korvex_version(void) {
  return KORVEX_VERSION_NUMBER(KORVEX_VERSION_MAJOR, KORVEX_VERSION_MINOR, KORVEX_VERSION_PATCH);
}

#define KORVEX_TEXT(x) #x
#define KORVEX_VERSION_TEXT(major, minor, patch) KORVEX_TEXT(major) "." KORVEX_TEXT(minor) "." KORVEX_TEXT(patch)
const char* korvex_version_string(void) {
  return KORVEX_VERSION_TEXT(KORVEX_VERSION_MAJOR, KORVEX_VERSION_MINOR, KORVEX_VERSION_PATCH);
}

const char* korvex_error_string(int error) {
  switch (error) {
    case KORVEX_OK:
      return "success";
    case KORVEX_ERROR_NO_MEMORY:
      return "out of memory";
    case KORVEX_ERROR_INVALID:
      return "invalid argument";
    case KORVEX_ERROR_TOO_LARGE:
      return "picture too large";
    default:
      return "unknown error";
  }
}

const korvex_setting_info* korvex_setting_describe(int setting) {
  static const korvex_setting_info infos[kSliderCount] = {
#define KORVEX_INFO(i) \
  {kSliders[i].option, kSliders[i].name, kSliders[i].meaning, kSliders[i].unit, kSliders[i].minimum, \
   kSliders[i].maximum, kSliders[i].defaultValue}
      KORVEX_INFO(0), KORVEX_INFO(1), KORVEX_INFO(2)
#undef KORVEX_INFO
  };
  return setting >= 0 && setting < kSliderCount ? &infos[setting] : nullptr;
}

void korvex_config_default(korvex_config* config) {
  if (config == nullptr) return;
  *config = korvex_config{};
  config->amount = kSliders[kAmount].defaultValue;
  config->range = kSliders[kRange].defaultValue;
  config->threshold = kSliders[kThreshold].defaultValue;
}

int korvex_open(korvex_context** result, const korvex_config* given) {
  if (result == nullptr) return fail(nullptr, KORVEX_ERROR_INVALID, "no place for the context");
  *result = nullptr;
  korvex_config config;
  korvex_config_default(&config);
  if (given != nullptr) config = *given;
  if (config.thread_count < 0) return fail(nullptr, KORVEX_ERROR_INVALID, "a negative thread count");
  if (config.threads != nullptr && (config.threads->run == nullptr || config.threads->threads < 1))
    return fail(nullptr, KORVEX_ERROR_INVALID, "a pool with no run function or no threads");
  if (config.allocator != nullptr && (config.allocator->allocate == nullptr || config.allocator->release == nullptr))
    return fail(nullptr, KORVEX_ERROR_INVALID, "an allocator without allocate or release");
  auto* context = new (std::nothrow) korvex_context;
  if (context == nullptr) return fail(nullptr, KORVEX_ERROR_NO_MEMORY, "no memory for a context");
  const int32_t values[kSliderCount] = {config.amount, config.range, config.threshold};
  for (int i = 0; i < kSliderCount; ++i) context->settings[i] = boundedSetting(i, values[i], nullptr);
  context->threadCount = config.thread_count;
  if (config.threads != nullptr) {
    context->ownThreads = true;
    context->threads = *config.threads;
  }
  if (config.allocator != nullptr) {
    context->ownScratch.reset(new (std::nothrow) ScratchCache(*config.allocator, 0));
    if (!context->ownScratch) {
      delete context;
      return fail(nullptr, KORVEX_ERROR_NO_MEMORY, "no memory for a context");
    }
  }
  *result = context;
  return KORVEX_OK;
}

void korvex_close(korvex_context* context) { delete context; }

const char* korvex_error_detail(const korvex_context* context) {
  return lastFailure.context == context ? lastFailure.message : "";
}

int korvex_set(korvex_context* context, int setting, double value, unsigned* how) {
  if (how != nullptr) *how = KORVEX_TAKEN;
  if (context == nullptr) return fail(nullptr, KORVEX_ERROR_INVALID, "no context");
  if (setting < 0 || setting >= kSliderCount)
    return fail(context, KORVEX_ERROR_INVALID, "no setting numbered " + std::to_string(setting));
  context->settings[setting] = boundedSetting(setting, value, how);
  return succeed(context);
}

int32_t korvex_get(const korvex_context* context, int setting) {
  if (context == nullptr || setting < 0 || setting >= kSliderCount) return 0;
  return context->settings[setting].load();
}

int korvex_sharpen_luma(korvex_context* context, const korvex_luma* picture, const korvex_options* options) {
  if (context == nullptr) return fail(nullptr, KORVEX_ERROR_INVALID, "no context");
  if (picture == nullptr) return fail(context, KORVEX_ERROR_INVALID, "no samples");
  const korvex_luma& p = *picture;
  if (p.step < 1) return fail(context, KORVEX_ERROR_INVALID, "a step of " + std::to_string(p.step) + " samples");
  if (p.depth < kMinimumDepth || p.depth > kWordBits || p.shift < 0 || p.depth + p.shift > kWordBits)
    return fail(context, KORVEX_ERROR_INVALID,
                std::to_string(p.depth) + "-bit samples shifted up by " + std::to_string(p.shift));
  const size_t sampleBytes = p.depth + p.shift > kMinimumDepth ? 2 : 1;
  picture::LumaRows rows;
  rows.channels = p.step;
  rows.depth = p.depth;
  rows.shift = p.shift;
  // Only the Y samples are the call's: those between them stay as they are.
  const Layout layout{p.in, p.out, p.width, p.height, p.in_stride, p.out_stride, sampleBytes, sampleBytes};
  if (const int error = prepareSamples(context, layout, rows); error != KORVEX_OK) return error;
  return sharpenRows(context, rows, options);
}

int korvex_sharpen_rgb(korvex_context* context, const korvex_rgb* picture, const korvex_options* options) {
  if (context == nullptr) return fail(nullptr, KORVEX_ERROR_INVALID, "no context");
  if (picture == nullptr) return fail(context, KORVEX_ERROR_INVALID, "no samples");
  const korvex_rgb& p = *picture;
  if (p.channels != kRgbChannels && p.channels != kRgbaChannels)
    return fail(context, KORVEX_ERROR_INVALID, std::to_string(p.channels) + " samples a pixel");
  if (p.order != KORVEX_RGB && p.order != KORVEX_BGR)
    return fail(context, KORVEX_ERROR_INVALID, "an order of " + std::to_string(p.order));
  if (p.depth < kMinimumDepth || p.depth > kWordBits)
    return fail(context, KORVEX_ERROR_INVALID, std::to_string(p.depth) + "-bit samples");
  const size_t sampleBytes = p.depth > kMinimumDepth ? 2 : 1;
  picture::LumaRows rows;
  rows.channels = p.channels;
  rows.depth = p.depth;
  rows.rgb = true;
  rows.bgr = p.order == KORVEX_BGR;
  // The whole pixel is the call's, alpha copied as it is.
  const size_t pixelBytes = static_cast<size_t>(p.channels) * sampleBytes;
  const Layout layout{p.in, p.out, p.width, p.height, p.in_stride, p.out_stride, sampleBytes, pixelBytes};
  if (const int error = prepareSamples(context, layout, rows); error != KORVEX_OK) return error;
  return sharpenRows(context, rows, options);
}

}  // extern "C"
