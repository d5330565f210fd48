// The horizontal pass: each call takes a band of rows, copies their luma into
// the luma plane as floats and writes every pixel's horizontal box sum into
// the row-sum plane.
#include <emmintrin.h>

#include <algorithm>

#include "engine/driver.h"
#include "engine/pass_geometry.h"

namespace korvex {
namespace {

constexpr int32_t kBlock = 16;

// Sixteen luma words, 6 bytes apart, sign-extended and converted to floats
// with four aligned stores.
inline void convertBlock(const PixelRecord* pixels, float* luma) {
  __m128i low = _mm_setzero_si128();
  __m128i high = _mm_setzero_si128();
  low = _mm_insert_epi16(low, pixels[0].luma, 0);
  low = _mm_insert_epi16(low, pixels[1].luma, 1);
  low = _mm_insert_epi16(low, pixels[2].luma, 2);
  low = _mm_insert_epi16(low, pixels[3].luma, 3);
  low = _mm_insert_epi16(low, pixels[4].luma, 4);
  low = _mm_insert_epi16(low, pixels[5].luma, 5);
  low = _mm_insert_epi16(low, pixels[6].luma, 6);
  low = _mm_insert_epi16(low, pixels[7].luma, 7);
  high = _mm_insert_epi16(high, pixels[8].luma, 0);
  high = _mm_insert_epi16(high, pixels[9].luma, 1);
  high = _mm_insert_epi16(high, pixels[10].luma, 2);
  high = _mm_insert_epi16(high, pixels[11].luma, 3);
  high = _mm_insert_epi16(high, pixels[12].luma, 4);
  high = _mm_insert_epi16(high, pixels[13].luma, 5);
  high = _mm_insert_epi16(high, pixels[14].luma, 6);
  high = _mm_insert_epi16(high, pixels[15].luma, 7);
  const __m128i lowSign = _mm_cmpgt_epi16(_mm_setzero_si128(), low);
  const __m128i highSign = _mm_cmpgt_epi16(_mm_setzero_si128(), high);
  _mm_store_ps(luma + 0, _mm_cvtepi32_ps(_mm_unpacklo_epi16(low, lowSign)));
  _mm_store_ps(luma + 4, _mm_cvtepi32_ps(_mm_unpackhi_epi16(low, lowSign)));
  _mm_store_ps(luma + 8, _mm_cvtepi32_ps(_mm_unpacklo_epi16(high, highSign)));
  _mm_store_ps(luma + 12, _mm_cvtepi32_ps(_mm_unpackhi_epi16(high, highSign)));
}

void convertRow(const PixelRecord* pixels, float* luma, int32_t width) {
  const int32_t blocks = width & ~(kBlock - 1);
  int32_t x = 0;
  for (; x < blocks; x += kBlock) convertBlock(pixels + x, luma + x);
  for (; x < width; ++x) luma[x] = static_cast<float>(pixels[x].luma);
}

// Running box sums of Rows rows at once, advancing together so that their
// chains of dependent additions overlap. Every sample index is clamped into
// the row: the first sample stands for everything left of it, the last for
// everything right of it. Each step adds the incoming sample and then
// subtracts the outgoing one; the sums are exact integers, so the order only
// matters for reading the code against the definition.
template <int Rows>
void rowSums(const float* const* luma, float* const* sums, int32_t width, int32_t range, float weight) {
  const int32_t last = width - 1;
  float s[Rows];
  for (int n = 0; n < Rows; ++n) s[n] = luma[n][0] * weight;
  for (int32_t i = 0; i <= range; ++i)
    for (int n = 0; n < Rows; ++n) s[n] += luma[n][std::min(i, last)];
  for (int n = 0; n < Rows; ++n) sums[n][0] = s[n];
  for (int32_t x = 1; x < width; ++x) {
    const int32_t incoming = std::min(x + range, last);
    const int32_t outgoing = std::max(x - range - 1, 0);
    for (int n = 0; n < Rows; ++n) {
      s[n] = (s[n] + luma[n][incoming]) - luma[n][outgoing];
      sums[n][x] = s[n];
    }
  }
}

}  // namespace
}  // namespace korvex

using namespace korvex;

void HorizontalPass(int32_t threadIndex, int32_t threadCount, void* param1, void*) {
  const PassContext& context = *static_cast<const PassContext*>(param1);
  const FrameRecord& frame = *context.frame;
  const int32_t range = clampedRange(context.filter->settings);
  const float weight = sharpenConstants.range4[0];
  const int32_t width = frame.width;
  const int32_t pitch = planePitch;
  const Band rows = rowBand(threadIndex, threadCount, frame.height);

  int32_t y = rows.begin;
  for (; y + 1 < rows.end; y += 2) {
    float* luma[2] = {planeRow(context.lumaPlane, y, pitch), planeRow(context.lumaPlane, y + 1, pitch)};
    float* sums[2] = {planeRow(context.rowSumPlane, y, pitch), planeRow(context.rowSumPlane, y + 1, pitch)};
    convertRow(pixelRow(frame, y), luma[0], width);
    convertRow(pixelRow(frame, y + 1), luma[1], width);
    rowSums<2>(luma, sums, width, range, weight);
  }
  if (y < rows.end) {
    float* luma[1] = {planeRow(context.lumaPlane, y, pitch)};
    float* sums[1] = {planeRow(context.rowSumPlane, y, pitch)};
    convertRow(pixelRow(frame, y), luma[0], width);
    rowSums<1>(luma, sums, width, range, weight);
  }
}
