#include "tool/finished_output.h"

#include <cstring>
#include <memory>
#include <new>

#include "tool/input_stream.h"
#include "tool/output_record.h"
#include "tool/path_kind.h"
#include "tool/png_image.h"
#include "tool/tool_error.h"
#include "tool/y4m_format.h"

namespace korvex::tool {
namespace {

enum class Format { kY4m, kPng, kOther };

Format formatOf(InputStream& in) {
  uint8_t head[16] = {};
  static_assert(sizeof head >= sizeof kPngSignature && sizeof head >= sizeof kY4mMagic);
  const size_t got = in.peek(head, sizeof head);
  const size_t magic = std::strlen(kY4mMagic);
  if (got >= magic && std::memcmp(head, kY4mMagic, magic) == 0) return Format::kY4m;
  if (got >= sizeof kPngSignature && std::memcmp(head, kPngSignature, sizeof kPngSignature) == 0)
    return Format::kPng;
  return Format::kOther;
}

OutputCheck other(const std::string& why) { return OutputCheck{OutputState::kOther, why}; }

// A message without the file's name that starts it ("out.y4m: ...").
std::string problemOf(const ToolError& error) {
  const std::string message = error.what();
  const size_t colon = message.find(": ");
  return colon == std::string::npos ? message : message.substr(colon + 2);
}
const OutputCheck kFinished{OutputState::kFinished, ""};
const OutputCheck kUnjudged{OutputState::kMissing, ""};

// What a record that is not the expected one differs in.
OutputCheck wrongRecord(const std::optional<std::string>& found, const std::string& expected) {
  if (!found) return other("it records no korvex run");
  const size_t input = expected.rfind(",input:");
  if (found->compare(0, input, expected, 0, input) != 0)
    return other("it was sharpened at other settings (" + found->substr(0, found->rfind(",input:")) + ")");
  return other("it was made from another input");
}

// Frames passed by to the end; a frame cut short or damaged throws.
int64_t countFrames(Y4mReader& reader) {
  int64_t frames = 0;
  while (reader.skipFrame()) ++frames;
  return frames;
}

OutputCheck checkY4m(InputStream& in, InputStream& out, const SliderValues& settings,
                     const std::optional<FrameRange>& range) {
  int64_t expectedFrames = 0;
  std::string expected, inputHeader;
  try {
    Y4mReader reader(in);
    inputHeader = reader.header();
    Y4mFrame first;
    int64_t frames = 0;
    if (reader.readFrame(first)) {
      expected = outputRecord(settings, y4mInputDigest(reader.header(), first));
      frames = 1 + countFrames(reader);
    }
    expectedFrames = range ? framesInRange(frames, *range) : frames;
  } catch (const ToolError&) {
    return kUnjudged;  // the run names what is wrong with the input
  } catch (const std::bad_alloc&) {
    return kUnjudged;
  }
  try {
    Y4mReader reader(out);
    if (reader.header() != inputHeader) return other("its stream header is not the input's");
    std::string firstHeader;
    int64_t frames = reader.skipFrame(&firstHeader) ? 1 : 0;
    if (expectedFrames > 0 && frames > 0) {
      // Such a part carries no record to tell by (output_record.h).
      if (range && range->first > 0)
        return other("a part that starts after frame 0 records nothing to tell it by");
      const std::optional<std::string> record = y4mRecordOf(firstHeader);
      if (record != expected) return wrongRecord(record, expected);
    }
    frames += countFrames(reader);
    if (frames != expectedFrames)
      return other("it holds " + std::to_string(frames) + " of the " + std::to_string(expectedFrames) +
                   " frames");
  } catch (const ToolError& error) {
    return other("it is damaged or cut short: " + problemOf(error));
  }
  return kFinished;
}

OutputCheck checkPng(InputStream& in, InputStream& out, const SliderValues& settings) {
  std::string expected;
  try {
    expected = outputRecord(settings, readPng(in).inputDigest);
  } catch (const ToolError&) {
    return kUnjudged;
  }
  PngImage picture;
  try {
    picture = readPng(out);
  } catch (const ToolError& error) {
    return other("it does not decode: " + problemOf(error));
  }
  const std::optional<std::string> record = pngText(picture, kPngRecordKeyword);
  return record == expected ? kFinished : wrongRecord(record, expected);
}

}  // namespace

OutputCheck checkOutput(const std::string& input, const std::string& output, const SliderValues& settings,
                        const std::optional<FrameRange>& frames) {
  if (pathKind(output) == PathKind::kMissing) return kUnjudged;
  std::unique_ptr<InputStream> in;
  try {
    in = InputStream::open(input);
  } catch (const ToolError&) {
    return kUnjudged;  // the run names what is wrong with the input
  }
  // Only a file can be read twice: a pipe's bytes are the run's.
  if (!in->knownSize()) return kUnjudged;
  std::unique_ptr<InputStream> out;
  try {
    out = InputStream::open(output);
  } catch (const ToolError& error) {
    return other("it cannot be read: " + problemOf(error));
  }
  // The input itself at the output's name is the run's to refuse.
  if (in->identity() && out->identity() && sameFile(*in->identity(), *out->identity())) return kUnjudged;
  const Format format = formatOf(*in);
  if (format == Format::kOther) return kUnjudged;
  if (formatOf(*out) != format)
    return other(std::string("it is not ") +
                 (format == Format::kY4m ? "a YUV4MPEG2 stream" : "a PNG picture"));
  return format == Format::kY4m ? checkY4m(*in, *out, settings, frames) : checkPng(*in, *out, settings);
}

}  // namespace korvex::tool
