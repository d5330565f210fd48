// The vertical pass: each call takes a band of columns, sums the row sums
// down each column into the box sums, sharpens every pixel and writes its new
// luma into the edit buffer. It is the only code that writes pixels.
#include <emmintrin.h>

#include <algorithm>

#include "engine/driver.h"
#include "engine/pass_geometry.h"

namespace korvex {
namespace {

constexpr int32_t kGroup = 4;
constexpr int kAllIgnored = 0xF;

struct Lanes {
  __m128 range;
  __m128 inverseArea;
  __m128 doubledThreshold;
  __m128 amountScale;
  __m128 absMask;
  __m128 lowest;
  __m128 highest;
};

Lanes loadLanes() {
  return Lanes{_mm_load_ps(sharpenConstants.range4),
               _mm_load_ps(sharpenConstants.inverseArea4),
               _mm_load_ps(sharpenConstants.doubledThreshold4),
               _mm_load_ps(sharpenConstants.amountScale4),
               _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)),
               _mm_set1_ps(-32768.0f),
               _mm_set1_ps(32767.0f)};
}

// The sharpening rule for four pixels. ignored gets the lanes whose
// difference lies within the threshold. A result outside 16 bits saturates;
// max before min sends a NaN to the lowest value.
inline __m128i sharpen(__m128 sum, __m128 luma, const Lanes& k, __m128& ignored) {
  const __m128 blur = _mm_mul_ps(sum, k.inverseArea);
  const __m128 difference = _mm_sub_ps(luma, blur);
  ignored = _mm_cmple_ps(_mm_and_ps(difference, k.absMask), k.doubledThreshold);
  const __m128 kept = _mm_andnot_ps(ignored, difference);
  const __m128 value = _mm_add_ps(luma, _mm_mul_ps(kept, k.amountScale));
  return _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(value, k.lowest), k.highest));
}

// The same operations on lane 0 alone, for the columns left over after the
// groups.
inline int32_t sharpenSingle(__m128 sum, __m128 luma, const Lanes& k) {
  const __m128 blur = _mm_mul_ss(sum, k.inverseArea);
  const __m128 difference = _mm_sub_ss(luma, blur);
  const __m128 ignored = _mm_cmple_ss(_mm_and_ps(difference, k.absMask), k.doubledThreshold);
  const __m128 kept = _mm_andnot_ps(ignored, difference);
  const __m128 value = _mm_add_ss(luma, _mm_mul_ss(kept, k.amountScale));
  return _mm_cvtss_si32(_mm_min_ss(_mm_max_ss(value, k.lowest), k.highest));
}

inline void storeGroup(PixelRecord* pixels, __m128i values) {
  pixels[0].luma = static_cast<int16_t>(_mm_extract_epi16(values, 0));
  pixels[1].luma = static_cast<int16_t>(_mm_extract_epi16(values, 2));
  pixels[2].luma = static_cast<int16_t>(_mm_extract_epi16(values, 4));
  pixels[3].luma = static_cast<int16_t>(_mm_extract_epi16(values, 6));
}

struct Column {
  const PassContext& context;
  int32_t height;
  int32_t range;
  int32_t pitch;

  const float* rowSums(int32_t y, int32_t x) const { return planeRow(context.rowSumPlane, y, pitch) + x; }
  const float* luma(int32_t y, int32_t x) const { return planeRow(context.lumaPlane, y, pitch) + x; }
  // Rows above the frame count as row 0, rows below it as the last row.
  int32_t entering(int32_t y) const { return std::min(y + range, height - 1); }
  int32_t leaving(int32_t y) const { return std::max(y - range - 1, 0); }
};

// The column sum starts as the window of row 0: row 0 weighted by the range
// for the rows above the frame, then rows 0 to range added one at a time.
// Each later row subtracts the leaving row and then adds the entering one;
// the sum is carried down the column and never summed afresh.
void sharpenGroup(const Column& c, const Lanes& k, int32_t x) {
  __m128 sum = _mm_mul_ps(k.range, _mm_load_ps(c.rowSums(0, x)));
  for (int32_t i = 0; i <= c.range; ++i) sum = _mm_add_ps(sum, _mm_load_ps(c.rowSums(std::min(i, c.height - 1), x)));
  for (int32_t y = 0; y < c.height; ++y) {
    if (y > 0)
      sum = _mm_add_ps(_mm_sub_ps(sum, _mm_load_ps(c.rowSums(c.leaving(y), x))),
                       _mm_load_ps(c.rowSums(c.entering(y), x)));
    __m128 ignored;
    const __m128i values = sharpen(sum, _mm_load_ps(c.luma(y, x)), k, ignored);
    // A row whose four differences are all ignored would store the luma
    // already there.
    if (_mm_movemask_ps(ignored) != kAllIgnored) storeGroup(pixelRow(*c.context.frame, y) + x, values);
  }
}

void sharpenSingleColumn(const Column& c, const Lanes& k, int32_t x) {
  __m128 sum = _mm_mul_ss(k.range, _mm_load_ss(c.rowSums(0, x)));
  for (int32_t i = 0; i <= c.range; ++i) sum = _mm_add_ss(sum, _mm_load_ss(c.rowSums(std::min(i, c.height - 1), x)));
  for (int32_t y = 0; y < c.height; ++y) {
    if (y > 0)
      sum = _mm_add_ss(_mm_sub_ss(sum, _mm_load_ss(c.rowSums(c.leaving(y), x))),
                       _mm_load_ss(c.rowSums(c.entering(y), x)));
    pixelRow(*c.context.frame, y)[x].luma = static_cast<int16_t>(sharpenSingle(sum, _mm_load_ss(c.luma(y, x)), k));
  }
}

}  // namespace
}  // namespace korvex

using namespace korvex;

void VerticalPass(int32_t threadIndex, int32_t threadCount, void* param1, void*) {
  const PassContext& context = *static_cast<const PassContext*>(param1);
  const FrameRecord& frame = *context.frame;
  const Column column{context, frame.height, clampedRange(context.filter->settings), planePitch};
  const Lanes lanes = loadLanes();
  const Band band = columnBand(threadIndex, threadCount, frame.width, planePitch);

  const int32_t groupsEnd = band.begin + ((band.end - band.begin) & ~(kGroup - 1));
  int32_t x = band.begin;
  for (; x < groupsEnd; x += kGroup) sharpenGroup(column, lanes, x);
  for (; x < band.end; ++x) sharpenSingleColumn(column, lanes, x);
}
