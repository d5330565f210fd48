// The host's records and its parallel-run service, as the module reads them.
//
// The host lays these records out; the module only reads the fields named
// here, by byte offset. On 32-bit targets the offsets are the host's own and
// are asserted below. On 64-bit targets the same fields keep their order with
// natural alignment: every word we do not use is a 32-bit integer and every
// HostServices entry a function pointer, which our 64-bit host relies on.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__i386__)
// A 32-bit host may call us with a stack aligned to 4 bytes only: every
// function the host calls realigns its own stack.
#define KORVEX_HOST_CALLED __attribute__((force_align_arg_pointer))
#else
#define KORVEX_HOST_CALLED
#endif

extern "C" {

// One worker call of a parallel request; threadIndex runs from 0 to
// threadCount - 1, param1 and param2 are those given to RunParallel.
typedef void (*ParallelWorker)(int32_t threadIndex, int32_t threadCount, void* param1, void* param2);

// Calls worker once for every thread index, possibly in parallel, and
// returns when every call has returned. The result is ignored.
typedef int32_t (*RunParallel)(ParallelWorker worker, void* param1, void* param2);

struct HostServices {
  void (*otherServices[51])();  // entries the module never calls
  RunParallel runParallel;
};

struct FilterRecord {
  int32_t unused0[17];
  int32_t* settings;  // one per slider, in SliderIndex order
  int32_t unused1[6];
  HostServices* services;
};

struct FrameRecord {
  int32_t unused0;
  void* editBuffer;  // rows of PixelRecord, pitch pixels apart
  void* tempBuffer;  // scratch of the host's, any alignment
  int32_t width;
  int32_t height;
  int32_t pitch;  // pixels from one row start to the next
};

// Three signed 16-bit components; the filter touches only luma.
struct PixelRecord {
  int16_t luma;
  int16_t other[2];
};

}  // extern "C"

static_assert(sizeof(PixelRecord) == 6, "pixels are 6 bytes apart");

#if defined(__i386__)
static_assert(offsetof(FilterRecord, settings) == 68, "FilterRecord layout");
static_assert(offsetof(FilterRecord, services) == 96, "FilterRecord layout");
static_assert(offsetof(FrameRecord, editBuffer) == 4, "FrameRecord layout");
static_assert(offsetof(FrameRecord, tempBuffer) == 8, "FrameRecord layout");
static_assert(offsetof(FrameRecord, width) == 12, "FrameRecord layout");
static_assert(offsetof(FrameRecord, height) == 16, "FrameRecord layout");
static_assert(offsetof(FrameRecord, pitch) == 20, "FrameRecord layout");
static_assert(offsetof(HostServices, runParallel) == 204, "HostServices layout");
#elif defined(__x86_64__)
static_assert(offsetof(FilterRecord, settings) == 72, "FilterRecord layout");
static_assert(offsetof(FilterRecord, services) == 104, "FilterRecord layout");
static_assert(offsetof(FrameRecord, editBuffer) == 8, "FrameRecord layout");
static_assert(offsetof(FrameRecord, tempBuffer) == 16, "FrameRecord layout");
static_assert(offsetof(FrameRecord, width) == 24, "FrameRecord layout");
static_assert(offsetof(FrameRecord, height) == 28, "FrameRecord layout");
static_assert(offsetof(FrameRecord, pitch) == 32, "FrameRecord layout");
static_assert(offsetof(HostServices, runParallel) == 408, "HostServices layout");
#endif
