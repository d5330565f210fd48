// The module's descriptor, its strings and the exported entry.
#include "host/filter_table.h"

#include "engine/driver.h"

namespace {

// Shift-JIS: "適応量" (amount), "範囲" (range), "閾値" (threshold).
const char kAmountLabel[] = "\x93\x4B\x89\x9E\x97\xCA";
const char kRangeLabel[] = "\x94\xCD\x88\xCD";
const char kThresholdLabel[] = "\xE8\x87\x92\x6C";
const char kDisplayName[] = "Vandrel";
const char kInformation[] = "Vandrel(SSE2) ver0.03 by Kelvo";

const char* const sliderLabels[kSliderCount] = {kAmountLabel, kRangeLabel, kThresholdLabel};
const int32_t sliderDefaults[kSliderCount] = {25, 10, 50};
const int32_t sliderMinimums[kSliderCount] = {1, 1, 0};
const int32_t sliderMaximums[kSliderCount] = {500, 20, 500};

// Writable on purpose: a host may write into the table it was given.
FilterTable filterTable = {
    kFilterTableFlags,
    {0, 0},
    kDisplayName,
    kSliderCount,
    sliderLabels,
    sliderDefaults,
    sliderMinimums,
    sliderMaximums,
    {0, 0, 0},
    ProcessFrame,
    0,
    ExitFilter,
    UpdateSettings,
    {0, 0, 0, 0, 0},
    kInformation,
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

}  // namespace

FilterTable* GetFilterTable() { return &filterTable; }
