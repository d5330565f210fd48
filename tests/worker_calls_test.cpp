// What a host sees of each worker call when it runs them one at a time and
// looks at memory in between: the PassContext, which rows of both planes a
// horizontal call writes and with what, which luma words a vertical call
// writes, and that nothing else changes. Both planes are poisoned first, so
// that a write outside a band, slack columns included, shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <sstream>

#include "host/sliders.h"
#include "tests/test_support.h"

namespace korvex::testing {
namespace {

using reference::LumaImage;
using reference::Settings;
using runner::FrameBuffer;
using runner::FrameLayout;
using runner::HostOptions;

// A range past its slider's maximum is taken at the maximum.
constexpr int32_t kMaxRange = kSliders[kRange].maximum;

// A half-open range [begin, end) of rows or columns; begin == end is an empty band.
struct Band {
  int32_t begin;
  int32_t end;
  bool operator==(const Band& other) const { return begin == other.begin && end == other.end; }
};

std::ostream& operator<<(std::ostream& out, const Band& band) {
  return out << "[" << band.begin << ", " << band.end << ")";
}

// The rows of horizontal call i of n and the columns of vertical call i of n.
Band rowBand(int32_t index, int32_t count, int32_t height) {
  // Floor division spreads the rows evenly: height 9 in 4 calls gives boundaries 0, 2, 4, 6, 9.
  // Height 1 in 4 calls gives only the last call a row, because (3 + 1) × 1 / 4 = 1.
  return Band{index * height / count, (index * height + height) / count};
}

Band columnBand(int32_t index, int32_t count, int32_t width) {
  const int32_t pitch = static_cast<int32_t>(runner::planePitchFor(width));
  // The split is over the plane's pitch, not its width, and is rounded down to a multiple of 8.
  // That rounding is what makes empty bands: at a pitch of 16 in 8 calls, call 2 gets [4 & ~7, 6 &
  // ~7) = [0, 0).
  const int32_t begin = (index * pitch / count) & ~7;
  // Only the last band ends at the width, so slack columns past the width belong to no band.
  return Band{begin, index == count - 1 ? width : ((index * pitch + pitch) / count) & ~7};
}

// The four words every worker call receives.
struct PassContextWords {
  // These four fields must match the order and layout of the module's param1 block, which
  // checkContext reads through this struct.
  FilterRecord* filter;
  FrameRecord* frame;
  float* lumaPlane;
  float* rowSumPlane;
};

// Replicates the edge: indices before 0 read 0, and indices past the end read size − 1.
int32_t clampIndex(int32_t i, int32_t size) { return i < 0 ? 0 : (i >= size ? size - 1 : i); }

// Checks every worker call of the frames it watches, and records the band
// each call turned out to write.
class ContractChecker : public runner::WorkerCallWatcher {
 public:
  ContractChecker(runner::FilterHost& host, FrameBuffer& frame, const LumaImage& image,
                  const Settings& settings, SeededRandom& random, const ModuleTarget& target)
      : host_(host), frame_(frame), image_(image), random_(random), target_(target) {
    // The range is clamped into [1, kMaxRange], and the reference result is computed at that
    // clamped range too.
    range_ = std::clamp(settings.range, 1, kMaxRange);
    Settings clamped = settings;
    clamped.range = range_;
    sharpened_ = reference::sharpen(image, clamped);
    pitch_ = static_cast<int32_t>(runner::planePitchFor(frame.width()));
    const uintptr_t temp = reinterpret_cast<uintptr_t>(frame.temp());
    // Rounds the scratch address up to the next 16-byte boundary: 0x1003 becomes 0x1010, and an
    // address already on a boundary stays.
    lumaPlane_ = reinterpret_cast<float*>((temp + 15) & ~uintptr_t{15});
  }

  std::vector<Band> horizontalBands;  // in the order the calls ran
  std::vector<Band> verticalBands;
  // Counts worker requests in the frame: the first is taken as the horizontal pass and the second
  // as the vertical.
  int32_t requests = 0;
  float* rowSumPlane() const { return rowSumPlane_; }
  int32_t pitch() const { return pitch_; }

  void beforeCalls(ParallelWorker worker, int32_t, void* param1) override {
    ++requests;
    if (requests == 1) {
      horizontal_ = worker;
      // The row-sum plane's address cannot be worked out from the frame, so it is taken from the
      // first request's context and then required of every later one.
      rowSumPlane_ = static_cast<PassContextWords*>(param1)->rowSumPlane;
    }
    checkContext(param1);
    // checkContext's ASSERTs return only from checkContext itself, so its fatal failure is checked
    // again here before the planes are touched.
    if (::testing::Test::HasFatalFailure()) return;
    if (requests == 1) {
      // Both planes are filled with random bits once per frame, before the horizontal pass, so a
      // stray write would rarely leave an old value by chance.
      poison(lumaPlane_);
      poison(rowSumPlane_);
    }
    // Snapshots are taken before the calls and again after each one, so each call is judged only
    // on its own writes.
    luma_ = snapshot(lumaPlane_);
    rowSums_ = snapshot(rowSumPlane_);
    edit_ = editBytes(frame_);
  }

  void afterCall(ParallelWorker worker, int32_t index, int32_t count, void* param1) override {
    // Once anything has failed, later calls are not checked, so one fault does not flood the log.
    if (::testing::Test::HasFailure()) return;
    checkContext(param1);
    ASSERT_LE(requests, 2) << "more than two requests in one frame";
    SCOPED_TRACE((requests == 1 ? "horizontal call " : "vertical call ") + std::to_string(index) + " of " +
                 std::to_string(count) + " (" + std::to_string(frame_.width()) + "x" +
                 std::to_string(frame_.height()) + ", range " + std::to_string(range_) + ")");
    if (requests == 1) {
      EXPECT_EQ(worker, horizontal_);
      checkHorizontal(rowBand(index, count, frame_.height()));
    } else {
      EXPECT_NE(worker, horizontal_) << "the same worker twice";
      checkVertical(columnBand(index, count, frame_.width()));
    }
    luma_ = snapshot(lumaPlane_);
    rowSums_ = snapshot(rowSumPlane_);
    edit_ = editBytes(frame_);
  }

 private:
  // Counts pitch × height floats, so the slack columns past the width are part of each check.
  size_t planeFloats() const { return static_cast<size_t>(pitch_) * frame_.height(); }

  // floatOf turns random bit patterns into floats, which may include NaNs; that is why planes are
  // compared by bits and not by value.
  void poison(float* plane) {
    for (size_t i = 0; i < planeFloats(); ++i)
      plane[i] = floatOf(static_cast<uint32_t>(random_.uniform(INT32_MIN, INT32_MAX)));
  }

  std::vector<uint32_t> snapshot(const float* plane) const {
    std::vector<uint32_t> bits(planeFloats());
    std::memcpy(bits.data(), plane, bits.size() * sizeof(uint32_t));
    return bits;
  }

  void checkContext(void* param1) {
    const PassContextWords& context = *static_cast<const PassContextWords*>(param1);
    ASSERT_EQ(context.filter, &host_.filterRecord());
    ASSERT_EQ(context.frame, &frame_.record());
    ASSERT_EQ(context.lumaPlane, lumaPlane_)
        << "the luma plane starts at the scratch buffer's first 16-byte boundary";
    ASSERT_EQ(context.rowSumPlane, rowSumPlane_) << "one row-sum plane for both passes";
    ASSERT_EQ(reinterpret_cast<uintptr_t>(context.rowSumPlane) % 16, 0u);
    // When the target can report its heap's last block, the row-sum plane must be that block.
    if (target_.heap && target_.heap->lastBlock) {
      ASSERT_EQ(static_cast<void*>(context.rowSumPlane), target_.heap->lastBlock()) << "the cached block";
    }
  }

  float rowSum(int32_t x, int32_t y) const {
    int32_t sum = 0;
    // Sums 2r + 1 input luma values with edge clamping, in int32: at range 20, a row of -32768
    // gives 41 × -32768 = -1343488.
    for (int32_t k = -range_; k <= range_; ++k) sum += image_.at(clampIndex(x + k, image_.width), y);
    return static_cast<float>(sum);
  }

  // The plane as it must be: its snapshot, and the values of want where
  // want says so.
  template <typename Want>
  ::testing::AssertionResult planeIs(const char* name, const float* plane,
                                     const std::vector<uint32_t>& before, Want want) const {
    for (int32_t y = 0; y < frame_.height(); ++y)
      for (int32_t x = 0; x < pitch_; ++x) {
        const size_t i = static_cast<size_t>(y) * pitch_ + x;
        float expected;
        // For a word that `want` claims, the expected value is what `want` fills in; every other
        // word must keep its snapshot bits.
        const uint32_t wanted = want(x, y, expected) ? bitsOf(expected) : before[i];
        const uint32_t actual = bitsOf(plane[i]);
        if (actual != wanted) {
          std::ostringstream message;
          message << name << " (" << x << ", " << y << ") is " << floatOf(actual) << " (bits 0x" << std::hex
                  << actual << "), expected " << floatOf(wanted) << " (bits 0x" << wanted << ")"
                  << (x >= frame_.width() ? ", a slack column" : "");
          return ::testing::AssertionFailure() << message.str();
        }
      }
    return ::testing::AssertionSuccess();
  }

  void checkHorizontal(const Band rows) {
    horizontalBands.push_back(rows);
    // Slack columns (x ≥ width) are outside the band even on the band's rows, so they must keep
    // their poison.
    auto inBand = [&](int32_t x, int32_t y) { return y >= rows.begin && y < rows.end && x < frame_.width(); };
    EXPECT_TRUE(planeIs("luma plane", lumaPlane_, luma_, [&](int32_t x, int32_t y, float& value) {
      if (!inBand(x, y)) return false;
      // The horizontal pass stores the input luma as floats in the luma plane.
      value = static_cast<float>(image_.at(x, y));
      return true;
    }));
    EXPECT_TRUE(planeIs("row-sum plane", rowSumPlane_, rowSums_, [&](int32_t x, int32_t y, float& value) {
      if (!inBand(x, y)) return false;
      value = rowSum(x, y);
      return true;
    }));
    // The horizontal pass may write only the two planes, never the frame.
    EXPECT_TRUE(editBytes(frame_) == edit_) << "the horizontal pass wrote into the edit buffer";
  }

  void checkVertical(const Band columns) {
    verticalBands.push_back(columns);
    // The vertical pass writes neither plane.
    auto nothing = [](int32_t, int32_t, float&) { return false; };
    EXPECT_TRUE(planeIs("luma plane", lumaPlane_, luma_, nothing)) << "the vertical pass wrote a plane";
    EXPECT_TRUE(planeIs("row-sum plane", rowSumPlane_, rowSums_, nothing))
        << "the vertical pass wrote a plane";
    // The band's luma words sharpened; every other byte as it was.
    LumaImage expected = lumaOf(frame_);
    for (int32_t y = 0; y < frame_.height(); ++y)
      for (int32_t x = 0; x < frame_.width(); ++x) {
        int16_t was;
        // Reads the record's first int16, its luma, from the byte snapshot, at offset (y × frame
        // pitch + x) × the record size.
        std::memcpy(&was, &edit_[(static_cast<size_t>(y) * frame_.pitch() + x) * sizeof(PixelRecord)],
                    sizeof was);
        expected.luma[static_cast<size_t>(y) * frame_.width() + x] =
            x >= columns.begin && x < columns.end ? sharpened_.at(x, y) : was;
      }
    // Beyond the luma words, every byte of the frame must match the snapshot.
    EXPECT_TRUE(onlyLumaChanged(edit_, frame_, expected));
  }

  runner::FilterHost& host_;
  FrameBuffer& frame_;
  const LumaImage& image_;
  SeededRandom& random_;
  const ModuleTarget& target_;
  int32_t range_ = 1;
  int32_t pitch_ = 0;
  LumaImage sharpened_;
  float* lumaPlane_ = nullptr;
  float* rowSumPlane_ = nullptr;
  ParallelWorker horizontal_ = nullptr;
  std::vector<uint32_t> luma_;
  std::vector<uint32_t> rowSums_;
  std::vector<uint8_t> edit_;
};

class WorkerCallTest : public ::testing::TestWithParam<ModuleTarget> {
 protected:
  struct Watched {
    std::vector<Band> horizontal;
    std::vector<Band> vertical;
    float* rowSumPlane;
    int32_t pitch;
  };

  // Runs one frame with its calls one at a time, checking each; returns what
  // the checker saw.
  Watched watchFrame(runner::FilterHost& host, const LumaImage& image, const Settings& settings,
                     FrameLayout layout, int32_t calls, bool reverse, SeededRandom& random) {
    // The image sets the frame's size, while the pitch and scratch offset come from the caller's
    // layout.
    layout.width = image.width;
    layout.height = image.height;
    FrameBuffer frame(layout);
    fillFrame(frame, image, random);
    ContractChecker checker(host, frame, image, settings, random, GetParam());
    host.setWorkerCalls(calls);
    // Reversed order runs the last index first, showing that no call depends on an earlier index
    // having run.
    host.watchWorkerCalls(&checker, reverse ? runner::CallOrder::kReversed : runner::CallOrder::kIndexOrder);
    SCOPED_TRACE(std::to_string(image.width) + "x" + std::to_string(image.height) + " in " +
                 std::to_string(calls) + " calls" + (reverse ? ", last index first" : "") +
                 ", scratch buffer " + std::to_string(layout.tempOffset) + " past a 16-byte boundary");
    EXPECT_EQ(runFrame(host, frame, settings), 1);
    // The checker is a local, so the host's pointer to it is cleared before it goes out of scope.
    host.watchWorkerCalls(nullptr);
    // Exactly two requests per frame: one horizontal and one vertical.
    EXPECT_EQ(checker.requests, 2);
    return Watched{checker.horizontalBands, checker.verticalBands, checker.rowSumPlane(), checker.pitch()};
  }

  std::unique_ptr<runner::FilterHost> open(uint32_t misalignment = 0) {
    return openHost(GetParam(), HostOptions{1, 0, misalignment, false});
  }
};

// Bands are recorded in the order the calls ran, so a reversed run records the expected list back
// to front.
std::vector<Band> inOrder(std::vector<Band> bands, bool reversed) {
  if (reversed) std::reverse(bands.begin(), bands.end());
  return bands;
}

// The bands of the examples a host can check call by call.
struct BandCase {
  const char* what;
  int32_t width;
  int32_t height;
  int32_t calls;
  std::vector<Band> rows;     // empty: not part of the example
  std::vector<Band> columns;  // empty: not part of the example
};

const BandCase kBandCases[] = {
    {"height 1 in 4 calls: only the last has a row", 50, 1, 4, {{0, 0}, {0, 0}, {0, 0}, {0, 1}}, {}},
    {"height 9 in 4 calls", 50, 9, 4, {{0, 2}, {2, 4}, {4, 6}, {6, 9}}, {}},
    {"width 100 in 3 calls", 100, 12, 3, {}, {{0, 32}, {32, 64}, {64, 100}}},
    {"width 37 in 5 calls", 37, 12, 5, {}, {{0, 8}, {8, 16}, {16, 24}, {24, 32}, {32, 37}}},
    {"width 16 in 8 calls: empty bands",
     16,
     12,
     8,
     {},
     {{0, 0}, {0, 0}, {0, 0}, {0, 8}, {8, 8}, {8, 8}, {8, 8}, {8, 16}}},
    {"width 13 in 2 calls", 13, 30, 2, {{0, 15}, {15, 30}}, {{0, 8}, {8, 13}}},
    {"width 3 in 2 calls", 3, 3, 2, {{0, 1}, {1, 3}}, {{0, 0}, {0, 3}}},
};

TEST_P(WorkerCallTest, EachCallWritesExactlyItsBand) {
  SeededRandom random;
  auto host = open();
  ASSERT_TRUE(host);
  for (const BandCase& c : kBandCases)
    for (bool reverse : {false, true}) {
      SCOPED_TRACE(c.what);
      // Luma spans the full int16 range, so the row sums include their extremes.
      const LumaImage image = randomImage(c.width, c.height, INT16_MIN, INT16_MAX, random);
      FrameLayout layout;
      // Offsets from 0 to 15 make the 16-byte rounding of the luma plane's start land at different
      // distances.
      layout.tempOffset = static_cast<uint32_t>(random.uniform(0, 15));
      const Settings settings{random.uniform(1, 500), random.uniform(1, 20), random.uniform(0, 100)};
      const Watched watched = watchFrame(*host, image, settings, layout, c.calls, reverse, random);
      // After a failure the remaining cases are skipped, so the first fault stands out.
      if (HasFailure()) return;
      if (!c.rows.empty()) {
        EXPECT_EQ(watched.horizontal, inOrder(c.rows, reverse));
      }
      if (!c.columns.empty()) {
        EXPECT_EQ(watched.vertical, inOrder(c.columns, reverse));
      }
    }
  host->exitFilter();
}

// A row of the lowest luma at the widest window: its row sums are the
// lowest a row can have, exactly.
TEST_P(WorkerCallTest, RowOfLowestLumaAtTheWidestRange) {
  SeededRandom random;
  auto host = open();
  ASSERT_TRUE(host);
  for (int32_t width : {41, 60, 7}) {
    LumaImage image = randomImage(width, 5, INT16_MIN, INT16_MAX, random);
    // Row 2 holds only the lowest luma, so at range 20 its sums are 41 × -32768.
    for (int32_t x = 0; x < width; ++x) image.luma[static_cast<size_t>(2) * width + x] = INT16_MIN;
    const Watched watched = watchFrame(*host, image, Settings{25, 20, 50}, FrameLayout{}, 3, false, random);
    if (HasFailure()) return;
    for (int32_t x = 0; x < width; ++x)
      ASSERT_EQ(watched.rowSumPlane[2 * watched.pitch + x], -1343488.0f) << "column " << x << " of " << width;
  }
  host->exitFilter();
}

// Widths around multiples of 8 and 16 and below the window, heights around
// 2r + 1, and a few wider than a vertical pass tile.
const Size kRandomSizes[] = {{1, 1},  {2, 7},   {9, 3},    {16, 16},  {17, 40}, {31, 21},
                             {40, 2}, {63, 45}, {100, 37}, {129, 12}, {600, 9}, {1100, 6}};

TEST_P(WorkerCallTest, RandomFramesCallByCall) {
  SeededRandom random;
  for (uint32_t misalignment : stackMisalignments()) {
    // Each stack misalignment gets a fresh host, which is closed after its sizes.
    auto host = open(misalignment);
    ASSERT_TRUE(host);
    for (const Size& size : kRandomSizes) {
      const int32_t pitch = static_cast<int32_t>(runner::planePitchFor(size.width));
      // One call, a few, and more calls than rows or groups of 8 columns.
      for (int32_t calls : {1, 2, 3, 8, std::max(size.height, pitch / 8) + random.uniform(1, 5)}) {
        const bool fullRange = random.uniform(0, 1) == 1;
        const LumaImage image = fullRange ? randomImage(size.width, size.height, INT16_MIN, INT16_MAX, random)
                                          : randomImage(size.width, size.height, 0, 4096, random);
        const Settings settings{random.uniform(1, 500), random.uniform(1, 20), random.uniform(0, 200)};
        FrameLayout layout;
        // Half the time the pitch equals the width; otherwise it adds 0 to 9 slack records.
        layout.pitch = size.width + random.uniform(0, 1) * random.uniform(0, 9);
        layout.tempOffset = static_cast<uint32_t>(random.uniform(0, 15));
        watchFrame(*host, image, settings, layout, calls, random.uniform(0, 1) == 1, random);
        if (HasFailure()) return;
      }
    }
    host->exitFilter();
  }
}

// Every module target runs every test, named by targetName.
INSTANTIATE_TEST_SUITE_P(Modules, WorkerCallTest, ::testing::ValuesIn(moduleTargets()), targetName);

}  // namespace
}  // namespace korvex::testing
