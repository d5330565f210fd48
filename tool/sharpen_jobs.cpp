#include "tool/sharpen_jobs.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "in_place/luma_view.h"
#include "tool/output_record.h"

namespace korvex::tool {
namespace {

// Frames in flight: one being read, one sharpened, one written, and one
// ready for whichever stage is slower. The memory of a stream stays that of
// these few frames whatever its length.
constexpr int kRingFrames = 4;

struct Slot {
  Y4mFrame frame;
  uint64_t changed = 0;
};

// Slots handed from one stage to the next. A closed queue still hands out
// what it holds, then null.
class SlotQueue {
 public:
  void push(Slot* slot) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slots_.push_back(slot);
    }
    ready_.notify_one();
  }
  Slot* pop() {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] { return !slots_.empty() || closed_; });
    if (slots_.empty()) return nullptr;
    Slot* slot = slots_.front();
    slots_.pop_front();
    return slot;
  }
  void close() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Slot*> slots_;
  bool closed_ = false;
};

// Luma is the first plane; chroma and alpha follow it untouched. The fields
// of an interlaced frame are pictures of their own, every other row: the top
// one from row 0, the bottom one from row 1.
uint64_t sharpenLuma(ModuleFilter& filter, Y4mFrame& frame, const Y4mLayout& layout) {
  const size_t rowBytes = static_cast<size_t>(layout.width) * layout.bytesPerSample();
  if (!holdsFields(layout, frame.header))
    return filter.sharpen(in_place::sampleGridOf(
        in_place::LumaView{frame.data.data(), layout.width, layout.height, rowBytes, 1, layout.depth}));
  uint64_t changed = 0;
  for (int32_t field = 0; field < 2; ++field) {
    const int32_t rows = (layout.height - field + 1) / 2;
    if (rows == 0) continue;
    changed += filter.sharpen(in_place::sampleGridOf(in_place::LumaView{
        frame.data.data() + field * rowBytes, layout.width, rows, 2 * rowBytes, 1, layout.depth}));
  }
  return changed;
}

// The next frame from the reader, as it is to be written; false at the end.
using FrameReader = std::function<bool(Y4mFrame&)>;

std::optional<ToolError> sharpenFramesInTurn(ModuleFilter& filter, const FrameReader& readFrame,
                                             const Y4mLayout& layout, OutputStream& out, Progress& progress) {
  Y4mFrame frame;
  for (;;) {
    try {
      if (!readFrame(frame)) return std::nullopt;
    } catch (const ToolError& error) {
      return error;
    }
    const uint64_t changed = sharpenLuma(filter, frame, layout);
    writeY4mFrame(out, frame);
    progress.frameDone(changed);
  }
}

// The calling thread reads, one thread sharpens and one writes, so that
// reading the next frame and writing the previous one overlap with
// sharpening this one. Reading stays on the calling thread: a read can
// wait on the input for as long as the input likes, and only the calling
// thread may be left waiting there when the output fails.
class Y4mPipeline {
 public:
  Y4mPipeline(ModuleFilter& filter, const Y4mLayout& layout, OutputStream& out, Progress& progress)
      : filter_(filter), layout_(layout), out_(out), progress_(progress), slots_(kRingFrames) {
    for (Slot& slot : slots_) free_.push(&slot);
  }

  // False when the stages' threads cannot be started (the process is out of
  // threads or memory); nothing has been read then.
  bool run(const FrameReader& readFrame, std::optional<ToolError>& fault) {
    std::thread sharpener, writer;
    try {
      sharpener = std::thread([this] { sharpenFrames(); });
      writer = std::thread([this] { writeFrames(); });
    } catch (const std::system_error&) {
      read_.close();
      if (sharpener.joinable()) sharpener.join();
      return false;
    }
    // Whatever ends the reading (out of memory included), the stages are
    // stopped and joined before it goes on.
    std::exception_ptr readFailure;
    for (;;) {
      Slot* slot = free_.pop();
      if (slot == nullptr) break;  // a later stage failed
      try {
        if (!readFrame(slot->frame)) break;
      } catch (const ToolError& error) {
        fault = error;
        break;
      } catch (...) {
        readFailure = std::current_exception();
        break;
      }
      read_.push(slot);
    }
    read_.close();
    sharpener.join();
    writer.join();
    if (readFailure) std::rethrow_exception(readFailure);
    if (failure_) std::rethrow_exception(failure_);
    return true;
  }

 private:
  void sharpenFrames() {
    while (Slot* slot = read_.pop()) {
      if (!failed()) {
        try {
          slot->changed = sharpenLuma(filter_, slot->frame, layout_);
        } catch (...) {
          fail(std::current_exception());
        }
      }
      sharpened_.push(slot);
    }
    sharpened_.close();
  }

  void writeFrames() {
    while (Slot* slot = sharpened_.pop()) {
      if (!failed()) {
        try {
          writeY4mFrame(out_, slot->frame);
          progress_.frameDone(slot->changed);
        } catch (...) {
          fail(std::current_exception());
        }
      }
      free_.push(slot);
    }
  }

  // The first failure of a later stage ends the reading; what is in flight
  // drains through the stages without being sharpened or written.
  void fail(std::exception_ptr failure) {
    {
      std::lock_guard<std::mutex> lock(failureMutex_);
      if (!failure_) failure_ = failure;
    }
    free_.close();
  }
  bool failed() {
    std::lock_guard<std::mutex> lock(failureMutex_);
    return failure_ != nullptr;
  }

  ModuleFilter& filter_;
  const Y4mLayout& layout_;
  OutputStream& out_;
  Progress& progress_;
  std::vector<Slot> slots_;
  SlotQueue free_;
  SlotQueue read_;
  SlotQueue sharpened_;
  std::mutex failureMutex_;
  std::exception_ptr failure_;
};

}  // namespace

std::optional<ToolError> sharpenY4mStream(ModuleFilter& filter, Y4mReader& reader, OutputStream& out,
                                          Progress& progress, StreamStages stages,
                                          const SliderValues* recordedSettings) {
  writeY4mHeader(out, reader.header());
  progress.start(reader.expectedFrames(), reader.layout().width, reader.layout().height);
  // The first frame is read, and so the input known, before its header is written.
  const FrameReader readFrame = [&reader, recordedSettings, first = true](Y4mFrame& frame) mutable {
    if (!reader.readFrame(frame)) return false;
    if (first && recordedSettings != nullptr)
      frame.header = y4mFrameHeaderWithRecord(
          frame.header, outputRecord(*recordedSettings, y4mInputDigest(reader.header(), frame)));
    first = false;
    return true;
  };
  if (stages == StreamStages::kCallingThread)
    return sharpenFramesInTurn(filter, readFrame, reader.layout(), out, progress);
  Y4mPipeline pipeline(filter, reader.layout(), out, progress);
  std::optional<ToolError> fault;
  if (pipeline.run(readFrame, fault)) return fault;
  return sharpenFramesInTurn(filter, readFrame, reader.layout(), out, progress);
}

void sharpenPicture(ModuleFilter& filter, PngImage& image, Progress& progress) {
  progress.start(1, image.width, image.height);
  const uint64_t changed = filter.sharpen(image.grid());
  progress.frameDone(changed);
}

void sharpenPng(ModuleFilter& filter, PngImage& image, FramedPicture& framed, OutputStream& out,
                Progress& progress, PngWriteReport* report) {
  if (!framed.holds()) {
    const ColourKeyGuard colourKey(image);
    sharpenPicture(filter, image, progress);
    colourKey.restore(image);
    writePng(out, image, report);
    return;
  }
  progress.start(1, image.width, image.height);
  framed.sharpen(image);
  writePng(out, image, report, &framed);
  progress.frameDone(framed.changed());
}

}  // namespace korvex::tool
