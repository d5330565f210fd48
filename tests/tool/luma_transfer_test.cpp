// The conversions between a picture's samples and the module's luma: every
// set of vector loops and every split across threads against the plain
// loops, on random samples that include values beyond their depth, at odd
// widths where the blocks leave pixels to the plain loops, in buffers that
// end at an inaccessible page.
#include "picture/luma_transfer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "picture/luma_kernels.h"
#include "runner/frame_buffer.h"
#include "runner/thread_pool.h"
#include "tests/picture_layouts.h"
#include "tests/test_support.h"

namespace korvex::picture {
namespace {

using testing::SeededRandom;

// A picture's samples in a block that ends at an inaccessible page; rows
// may carry padding, which must come out as it went in.
class Picture {
 public:
  Picture(const Layout& layout, int32_t width, int32_t height, size_t padding)
      : bytesPerSample_(layout.depth > 8 ? 2 : 1),
        pixelBytes_(static_cast<size_t>(width) * layout.channels * bytesPerSample_),
        block_((pixelBytes_ + padding) * height, runner::BlockEnd::kGuarded) {
    grid_ = SampleGrid{block_.data(),   width,        height,       pixelBytes_ + padding,
                       layout.channels, layout.depth, layout.source};
  }

  const SampleGrid& grid() const { return grid_; }
  std::vector<uint8_t> bytes() const { return {block_.data(), block_.data() + block_.size()}; }
  void set(const std::vector<uint8_t>& bytes) { std::memcpy(block_.data(), bytes.data(), bytes.size()); }

  // Mostly samples within the depth, some anywhere in the word; padding
  // random too.
  void randomize(SeededRandom& random) {
    const int32_t maximum = (1 << grid_.depth) - 1;
    for (size_t i = 0; i + bytesPerSample_ <= block_.size(); i += bytesPerSample_) {
      const int32_t value = random.uniform(0, 9) == 0 ? random.uniform(0, bytesPerSample_ == 2 ? 65535 : 255)
                                                      : random.uniform(0, maximum);
      block_.data()[i] = static_cast<uint8_t>(value);
      if (bytesPerSample_ == 2) block_.data()[i + 1] = static_cast<uint8_t>(value >> 8);
    }
  }

  // The first differing sample, for a failure message.
  std::string firstDifference(const std::vector<uint8_t>& expected) const {
    for (size_t i = 0; i < block_.size(); ++i) {
      if (block_.data()[i] == expected[i]) continue;
      const size_t row = i / grid_.rowBytes, column = i % grid_.rowBytes;
      if (column >= pixelBytes_) return "padding of row " + std::to_string(row) + " changed";
      const size_t pixel = column / (grid_.channels * bytesPerSample_);
      const size_t first = row * grid_.rowBytes + pixel * grid_.channels * bytesPerSample_;
      std::string text = "pixel (" + std::to_string(pixel) + ", " + std::to_string(row) + "): expected";
      for (const uint8_t* bytes : {expected.data(), static_cast<const uint8_t*>(block_.data())}) {
        for (int c = 0; c < grid_.channels; ++c) {
          const uint8_t* sample = bytes + first + c * bytesPerSample_;
          text += " " + std::to_string(bytesPerSample_ == 2 ? sample[0] | sample[1] << 8 : sample[0]);
        }
        if (bytes == expected.data()) text += ", actual";
      }
      return text;
    }
    return "";
  }

 private:
  size_t bytesPerSample_;
  size_t pixelBytes_;
  runner::HostBlock block_;
  SampleGrid grid_;
};

std::unique_ptr<runner::FrameBuffer> guardedFrame(int32_t width, int32_t height) {
  return std::make_unique<runner::FrameBuffer>(runner::FrameLayout{width, height, 0, 0, true});
}

// Every record's luma and its other fields, which the conversions leave.
std::vector<PixelRecord> records(const runner::FrameBuffer& frame) {
  return {frame.pixels(), frame.pixels() + frame.pixelCount()};
}

std::string firstDifference(const std::vector<PixelRecord>& expected, const runner::FrameBuffer& frame) {
  for (size_t i = 0; i < expected.size(); ++i) {
    const PixelRecord& e = expected[i];
    const PixelRecord& a = frame.pixels()[i];
    if (e.luma == a.luma && e.other[0] == a.other[0] && e.other[1] == a.other[1]) continue;
    return "record (" + std::to_string(i % frame.pitch()) + ", " + std::to_string(i / frame.pitch()) +
           "): expected " + std::to_string(e.luma) + " " + std::to_string(e.other[0]) + " " +
           std::to_string(e.other[1]) + ", actual " + std::to_string(a.luma) + " " +
           std::to_string(a.other[0]) + " " + std::to_string(a.other[1]);
  }
  return "";
}

void randomizeRecords(runner::FrameBuffer& frame, SeededRandom& random) {
  for (size_t i = 0; i < frame.pixelCount(); ++i)
    frame.pixels()[i] = {static_cast<int16_t>(random.uniform(INT16_MIN, INT16_MAX)),
                         {static_cast<int16_t>(random.uniform(INT16_MIN, INT16_MAX)),
                          static_cast<int16_t>(random.uniform(INT16_MIN, INT16_MAX))}};
}

// What the module might hand back: most lumas moved a little, some left,
// some anywhere in int16.
void sharpenAtRandom(runner::FrameBuffer& frame, int32_t width, int32_t height, SeededRandom& random) {
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      int16_t& luma = frame.row(y)[x].luma;
      const int32_t kind = random.uniform(0, 9);
      if (kind < 3) continue;
      luma = static_cast<int16_t>(kind == 9
                                      ? random.uniform(INT16_MIN, INT16_MAX)
                                      : std::clamp(luma + random.uniform(-300, 300), 0, int32_t{INT16_MAX}));
    }
}

std::vector<const LumaKernels*> vectorKernels() {
  std::vector<const LumaKernels*> sets;
  for (const LumaKernels* k : {sse2LumaKernels(), avx2LumaKernels(), neonLumaKernels()})
    if (k != nullptr) sets.push_back(k);
  return sets;
}

// One conversion both ways on `kernels` across `pool` and on the plain
// loops alone, from the same picture; any difference fails.
void expectSameAsPlain(const Layout& layout, int32_t width, int32_t height, size_t padding,
                       const LumaKernels& kernels, runner::ThreadPool* pool, SeededRandom& random) {
  SCOPED_TRACE(std::string(kernels.name) + " on " + std::to_string(pool ? pool->threads() : 1) +
               " thread(s), " + describe(layout, width, height) + ", row padding " + std::to_string(padding));
  Picture plain(layout, width, height, padding), tested(layout, width, height, padding);
  plain.randomize(random);
  tested.set(plain.bytes());
  auto plainFrame = guardedFrame(width, height), testedFrame = guardedFrame(width, height);
  randomizeRecords(*plainFrame, random);
  std::memcpy(static_cast<void*>(testedFrame->pixels()), plainFrame->pixels(),
              plainFrame->pixelCount() * sizeof(PixelRecord));

  lumaToModule(plain.grid(), *plainFrame, nullptr, plainLumaKernels());
  lumaToModule(tested.grid(), *testedFrame, pool, kernels);
  const std::string lumaDifference = firstDifference(records(*plainFrame), *testedFrame);
  ASSERT_EQ(lumaDifference, "") << "to the module's scale";

  sharpenAtRandom(*plainFrame, width, height, random);
  std::memcpy(static_cast<void*>(testedFrame->pixels()), plainFrame->pixels(),
              plainFrame->pixelCount() * sizeof(PixelRecord));
  const uint64_t plainChanged = lumaFromModule(plain.grid(), *plainFrame, nullptr, plainLumaKernels());
  const uint64_t testedChanged = lumaFromModule(tested.grid(), *testedFrame, pool, kernels);
  ASSERT_EQ(tested.firstDifference(plain.bytes()), "") << "the change carried back";
  ASSERT_EQ(testedChanged, plainChanged) << "changed pixels";
  ASSERT_EQ(firstDifference(records(*plainFrame), *testedFrame), "") << "the records are only read";
}

TEST(LumaTransfer, VectorLoopsMatchThePlainOnesInEveryLayout) {
  SeededRandom random;
  // Widths around the blocks of four and eight pixels, and where a block's
  // loads would reach past the row.
  const int32_t widths[] = {1, 3, 4, 5, 7, 8, 9, 11, 12, 13, 16, 17, 23, 33, 64, 67};
  for (const LumaKernels* kernels : vectorKernels())
    for (const Layout& layout : everyLayout())
      for (int32_t width : widths)
        for (size_t padding : {size_t{0}, size_t{5}})
          ASSERT_NO_FATAL_FAILURE(expectSameAsPlain(layout, width, 3, padding, *kernels, nullptr, random));
}

TEST(LumaTransfer, BandsOnThePoolMatchThePlainLoops) {
  SeededRandom random;
  struct Case {
    int threads;
    int32_t width;
    int32_t height;
  };
  const Case cases[] = {{1, 67, 40}, {2, 33, 9}, {3, 67, 101}, {4, 131, 37}, {8, 19, 200}, {4, 5, 1}};
  std::vector<const LumaKernels*> sets = vectorKernels();
  sets.push_back(&plainLumaKernels());
  for (const Case& c : cases) {
    runner::ThreadPool pool(c.threads);
    for (const LumaKernels* kernels : sets)
      for (const Layout& layout : {Layout{1, 8, LumaSource::kChannel0}, Layout{1, 10, LumaSource::kChannel0},
                                   Layout{4, 8, LumaSource::kRgb}, Layout{3, 16, LumaSource::kRgb},
                                   Layout{2, 12, LumaSource::kChannel0}})
        ASSERT_NO_FATAL_FAILURE(expectSameAsPlain(layout, c.width, c.height, 0, *kernels, &pool, random));
  }
}

TEST(LumaTransfer, TheDefaultPathIsOneOfTheSets) {
  const LumaKernels& chosen = chosenLumaKernels();
  bool known = &chosen == &plainLumaKernels();
  for (const LumaKernels* k : vectorKernels()) known = known || &chosen == k;
  EXPECT_TRUE(known) << chosen.name;
  if (avx2LumaKernels() == nullptr) SUCCEED() << "this processor lacks AVX2: those loops are not tested here";
}

}  // namespace
}  // namespace korvex::picture
