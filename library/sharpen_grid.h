// One picture through the engine's two passes, straight from and into the
// caller's samples: the first pass brings each row's samples to the module's
// luma scale in the luma plane, the second sharpens them and carries each
// pixel's change back onto its samples. The passes, the kernels and the
// scale are the module's and the tool's own, so the samples come out as
// theirs do, bit for bit.
#pragma once

#include <cstdint>

#include "korvex/korvex.h"
#include "picture/luma_kernels.h"

namespace korvex::library {

class ScratchCache;

struct Settings {
  int32_t amount;
  int32_t range;
  int32_t threshold;
};

// Where the work runs: a pool and how many calls a request is split into.
struct Threads {
  void* user;
  int32_t count;
  void (*run)(void* user, int32_t count, korvex_task task, void* job);
};

// Sharpens rows in place: rows.samples, rowBytes, width, rows (the height),
// channels, depth, rgb, bgr and shift describe the picture; records and
// recordPitch are not used. Returns KORVEX_OK or KORVEX_ERROR_NO_MEMORY
// (the picture then as it was).
int sharpenGrid(const picture::LumaRows& rows, const Settings& settings, const Threads& threads,
                ScratchCache& scratch);

}  // namespace korvex::library
