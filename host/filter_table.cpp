// The module's descriptor, its strings and the exported entry.
#include "host/filter_table.h"

#include "engine/driver.h"
#include "host/sliders.h"

namespace {

const char kDisplayName[] = "Vandrel";
const char kInformation[] = "Vandrel(SSE2) ver0.03 by Kelvo";

using korvex::kSliders;

// The host reads each fact of the sliders as an array of its own.
const char* const sliderLabels[kSliderCount] = {kSliders[kAmount].label, kSliders[kRange].label,
                                                kSliders[kThreshold].label};
const int32_t sliderDefaults[kSliderCount] = {kSliders[kAmount].defaultValue, kSliders[kRange].defaultValue,
                                              kSliders[kThreshold].defaultValue};
const int32_t sliderMinimums[kSliderCount] = {kSliders[kAmount].minimum, kSliders[kRange].minimum,
                                              kSliders[kThreshold].minimum};
const int32_t sliderMaximums[kSliderCount] = {kSliders[kAmount].maximum, kSliders[kRange].maximum,
                                              kSliders[kThreshold].maximum};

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
