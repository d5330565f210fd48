// The descriptor the module hands the host through GetFilterTable.
//
// On 32-bit targets it is 35 little-endian words (140 bytes); on 64-bit
// targets the same fields in the same order with natural alignment.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/records.h"
#include "host/sliders.h"

#if defined(_WIN32)
#define KORVEX_EXPORT  // exported through the module definition file
#else
#define KORVEX_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

typedef int32_t (*FrameHook)(FilterRecord* filter, FrameRecord* frame);
typedef int32_t (*ExitHook)();
typedef int32_t (*UpdateHook)(FilterRecord* filter);

struct FilterTable {
  uint32_t flags;
  int32_t unused4[2];
  const char* name;
  int32_t sliderCount;
  const char* const* sliderLabels;
  const int32_t* sliderDefaults;
  const int32_t* sliderMinimums;
  const int32_t* sliderMaximums;
  int32_t unused36[3];
  FrameHook processFrame;
  int32_t unused52;
  ExitHook exitFilter;
  UpdateHook updateSettings;
  int32_t unused64[5];
  const char* information;
  int32_t unused88[13];
};

// The module's one export.
typedef FilterTable* (*GetFilterTableFunction)();
KORVEX_EXPORT KORVEX_HOST_CALLED FilterTable* GetFilterTable();

}  // extern "C"

constexpr uint32_t kFilterTableFlags = 0x00040000;

#if defined(__i386__)
static_assert(sizeof(FilterTable) == 140, "FilterTable is 35 words");
static_assert(offsetof(FilterTable, name) == 12, "FilterTable layout");
static_assert(offsetof(FilterTable, sliderCount) == 16, "FilterTable layout");
static_assert(offsetof(FilterTable, sliderMaximums) == 32, "FilterTable layout");
static_assert(offsetof(FilterTable, processFrame) == 48, "FilterTable layout");
static_assert(offsetof(FilterTable, exitFilter) == 56, "FilterTable layout");
static_assert(offsetof(FilterTable, updateSettings) == 60, "FilterTable layout");
static_assert(offsetof(FilterTable, information) == 84, "FilterTable layout");
#elif defined(__x86_64__) || defined(__aarch64__)
static_assert(sizeof(FilterTable) == 200, "FilterTable is the 32-bit fields, naturally aligned");
static_assert(offsetof(FilterTable, name) == 16, "FilterTable layout");
static_assert(offsetof(FilterTable, sliderCount) == 24, "FilterTable layout");
static_assert(offsetof(FilterTable, sliderLabels) == 32, "FilterTable layout");
static_assert(offsetof(FilterTable, sliderDefaults) == 40, "FilterTable layout");
static_assert(offsetof(FilterTable, sliderMinimums) == 48, "FilterTable layout");
static_assert(offsetof(FilterTable, sliderMaximums) == 56, "FilterTable layout");
static_assert(offsetof(FilterTable, processFrame) == 80, "FilterTable layout");
static_assert(offsetof(FilterTable, exitFilter) == 96, "FilterTable layout");
static_assert(offsetof(FilterTable, updateSettings) == 104, "FilterTable layout");
static_assert(offsetof(FilterTable, information) == 136, "FilterTable layout");
#endif
