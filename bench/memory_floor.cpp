#include "bench/memory_floor.h"

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "engine/pass_geometry.h"

namespace korvex::bench {
namespace {

// Zero, but read from memory at every band: the compiler cannot prove the
// stores rewrite what was loaded, so neither the loads nor the stores go.
volatile uint16_t opaqueZero = 0;
// Where the second dispatch leaves what it read of the luma plane, so that
// the reads stay.
volatile uint32_t readSink = 0;
constexpr int32_t kWordsPerPixel = sizeof(PixelRecord) / sizeof(uint16_t);
constexpr int32_t kFloatsPerVector = 4;

void touchBand(int32_t index, int32_t count, void* context) {
  hostlib::FrameBuffer& frame = *static_cast<hostlib::FrameBuffer*>(context);
  const Band rows = rowBand(index, count, frame.height());
  const uint16_t zero = opaqueZero;
  const int32_t width = frame.width();
  const int32_t words = width * kWordsPerPixel;
  for (int32_t y = rows.begin; y < rows.end; ++y) {
    // Whole rows of words, so the loop runs at full vector width: the cache
    // lines that hold the luma hold the other components too, so the memory
    // traffic is that of writing the luma alone.
    uint16_t* row = reinterpret_cast<uint16_t*>(frame.row(y));
    for (int32_t i = 0; i < words; ++i) row[i] ^= zero;
  }
}

struct Contract {
  hostlib::FrameBuffer& frame;
  float* lumaPlane;
  float* rowSumPlane;
  int32_t planePitch;
};

// Reads a frame row as 16-byte vectors and returns them folded into one, so
// that no read can be left out.
__m128i readRow(const PixelRecord* pixels, int32_t width) {
  const char* bytes = reinterpret_cast<const char*>(pixels);
  const int32_t size = width * static_cast<int32_t>(sizeof(PixelRecord));
  __m128i folded = _mm_setzero_si128();
  int32_t at = 0;
  for (; at + 16 <= size; at += 16)
    folded = _mm_or_si128(folded, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at)));
  for (; at < size; ++at) folded = _mm_or_si128(folded, _mm_cvtsi32_si128(bytes[at]));
  return folded;
}

void fillPlaneRows(int32_t index, int32_t count, void* context) {
  const Contract& c = *static_cast<const Contract*>(context);
  const int32_t width = c.frame.width();
  const Band rows = rowBand(index, count, c.frame.height());
  for (int32_t y = rows.begin; y < rows.end; ++y) {
    const __m128 value = _mm_castsi128_ps(readRow(c.frame.row(y), width));
    float* luma = planeRow(c.lumaPlane, y, c.planePitch);
    float* sums = planeRow(c.rowSumPlane, y, c.planePitch);
    int32_t x = 0;
    for (; x + kFloatsPerVector <= width; x += kFloatsPerVector) {
      _mm_store_ps(luma + x, value);
      _mm_stream_ps(sums + x, value);
    }
    for (; x < width; ++x) luma[x] = sums[x] = _mm_cvtss_f32(value);
  }
  _mm_sfence();
}

void writeLumaColumns(int32_t index, int32_t count, void* context) {
  const Contract& c = *static_cast<const Contract*>(context);
  const Band columns = columnBand(index, count, c.frame.width(), c.planePitch);
  if (columns.begin >= columns.end) return;
  const uint16_t zero = opaqueZero;
  __m128 folded = _mm_setzero_ps();
  for (int32_t y = 0; y < c.frame.height(); ++y) {
    const float* luma = planeRow(c.lumaPlane, y, c.planePitch);
    int32_t x = columns.begin;
    for (; x + kFloatsPerVector <= columns.end; x += kFloatsPerVector)
      folded = _mm_or_ps(folded, _mm_loadu_ps(luma + x));
    for (; x < columns.end; ++x) folded = _mm_or_ps(folded, _mm_set_ss(luma[x]));
    // Whole words of the band's pixels, as in the plain floor: the lines that
    // hold the luma words are all the traffic.
    uint16_t* words = reinterpret_cast<uint16_t*>(c.frame.row(y) + columns.begin);
    for (int32_t i = 0; i < (columns.end - columns.begin) * kWordsPerPixel; ++i) words[i] ^= zero;
  }
  readSink = static_cast<uint32_t>(_mm_movemask_ps(folded));
}

}  // namespace

void touchFrame(hostlib::ThreadPool& pool, hostlib::FrameBuffer& frame) {
  pool.run(pool.threads(), &touchBand, &frame);
}

void touchContract(hostlib::ThreadPool& pool, hostlib::FrameBuffer& frame, float* lumaPlane,
                   float* rowSumPlane) {
  Contract contract{frame, lumaPlane, rowSumPlane,
                    static_cast<int32_t>(hostlib::planePitchFor(frame.width()))};
  pool.run(pool.threads(), &fillPlaneRows, &contract);
  pool.run(pool.threads(), &writeLumaColumns, &contract);
}

}  // namespace korvex::bench
