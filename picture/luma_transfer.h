// A picture's luma to and from the module: samples to the module's scale in
// the host's edit buffer, and the module's change carried back onto the
// samples. Every host of the module (the tool, the frei0r plug-in) goes
// through these, so that a picture comes out the same whichever ran it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runner/frame_buffer.h"
#include "runner/thread_pool.h"

namespace korvex::picture {

// Where a pixel's luma comes from: channel 0 itself, or the BT.601 luma of
// R'G'B' (or B'G'R') in channels 0 to 2, whose change is added to R, G and B alike
// (which keeps Cb and Cr), each channel then clamped.
enum class LumaSource { kChannel0, kRgb, kBgr };

// Samples in memory: 8-bit, or 16-bit little-endian words; a pixel's
// channels lie side by side. Channels other than the luma's (chroma planes
// elsewhere, alpha) are never touched. A word may hold its sample in its top
// bits (10 bits shifted up by 6, as P010 does): the sample is taken at its
// own depth, and the bits below it come back as they were.
struct SampleGrid {
  uint8_t* data = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  size_t rowBytes = 0;
  int channels = 1;  // samples per pixel
  int depth = 8;     // significant bits, 8 to 16; more than 8 takes 16-bit words
  LumaSource source = LumaSource::kChannel0;
  int shift = 0;  // bits below the sample in its word; any makes the words 16-bit
};

// Both run on the pool when one is given, in bands of rows, on the calling
// thread otherwise; on the widest vector set the processor has.

// Fills the luma of the frame (of the grid's size) on the module's scale.
void lumaToModule(const SampleGrid& grid, runner::FrameBuffer& frame, runner::ThreadPool* pool = nullptr);

// Carries the module's change of each pixel's luma back onto the grid's
// samples. Returns how many pixels changed.
uint64_t lumaFromModule(const SampleGrid& grid, const runner::FrameBuffer& frame,
                        runner::ThreadPool* pool = nullptr);

// The same for a grid whose rows lie beside rows of records from records
// on, recordPitch records apart, on the calling thread: for a host that
// decodes or encodes a picture a row at a time.
void lumaToModule(const SampleGrid& grid, PixelRecord* records, ptrdiff_t recordPitch);
uint64_t lumaFromModule(const SampleGrid& grid, const PixelRecord* records, ptrdiff_t recordPitch);

struct LumaKernels;

// The same on a chosen set of row loops (picture/luma_kernels.h), to compare
// one with another.
void lumaToModule(const SampleGrid& grid, runner::FrameBuffer& frame, runner::ThreadPool* pool,
                  const LumaKernels& kernels);
uint64_t lumaFromModule(const SampleGrid& grid, const runner::FrameBuffer& frame, runner::ThreadPool* pool,
                        const LumaKernels& kernels);

}  // namespace korvex::picture
