// Every kind of bad input, option and output the tool refuses: one message
// on stderr naming the file and the problem, its exit status, and no file
// left behind but those the case expects.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "tests/tool/media_fixtures.h"

namespace korvex::tool_testing {
namespace {

// A small 8-bit 4:2:0 stream: 8x4 luma, two 4x2 chroma planes.
constexpr char kHeader[] = "YUV4MPEG2 W8 H4 F25:1 C420jpeg\n";
// 8x4 luma plus two 4x2 chroma planes is 32 + 16 = 48 bytes. The 31-byte kHeader plus "FRAME\n"
// (6) puts frame 0's data at byte 37, so frame 1's header is expected at 37 + 48 = 85, as the
// messages below say.
constexpr size_t kFrameBytes = 8 * 4 + 2 * 4 * 2;

// Copies the string's characters only, with no terminating zero.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Each frame is "FRAME\n" and 48 bytes of i*37 + f*101, truncated to a byte, so frames differ from
// one another. For example, frame 1 starts with 101, 138, 175.
Bytes frames(int count) {
  Bytes bytes;
  for (int f = 0; f < count; ++f) {
    const Bytes header = text("FRAME\n");
    bytes.insert(bytes.end(), header.begin(), header.end());
    for (size_t i = 0; i < kFrameBytes; ++i) bytes.push_back(static_cast<uint8_t>(i * 37 + f * 101));
  }
  return bytes;
}

// Takes a by value and appends b, so chains such as text(kHeader) + frames(2) build a stream
// without touching their operands.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A 6x5 picture with one plane of 30 samples, each 90.
Bytes smallPng() {
  PngPicture picture{6, 5, 8, {Plane{6, 5, std::vector<uint32_t>(30, 90)}}, false, "", ""};
  return encodePng(picture);
}

using Prepare = std::function<void(const ScratchDirectory&)>;

// Captures name and bytes by value, so the returned Prepare can run after this call's arguments
// are gone.
Prepare input(const std::string& name, const Bytes& bytes) {
  return [=](const ScratchDirectory& d) { writeFile(d.file(name), bytes); };
}

// Writes the input first and then runs the extra step. The link and "sub" cases need the input
// file or the folder to exist.
Prepare inputAnd(const std::string& name, const Bytes& bytes,
                 const std::function<void(const ScratchDirectory&)>& more) {
  return [=](const ScratchDirectory& d) {
    writeFile(d.file(name), bytes);
    more(d);
  };
}

// The result of mkdir is not checked. A case that relies on "sub" lists it in its expected
// entries, so a missing folder still fails the test.
void makeSubdirectory(const ScratchDirectory& d) { mkdir(d.file("sub").c_str(), 0755); }

// One refused run. A null prepare leaves the folder empty. Across the cases, exit status 1 marks
// input and output faults, 2 marks options and KORVEX_KERNELS, and 3 marks the module. The message
// is matched as a substring after "korvex: ", so a case may give only its start.
struct BadInput {
  const char* name;
  Prepare prepare;
  std::vector<std::string> arguments;
  int exitStatus;
  std::string message;               // within the one line on stderr
  std::vector<std::string> entries;  // what the folder holds afterwards
  const char* kernels = nullptr;     // KORVEX_KERNELS for the run; null: as it is
};

// A kernel set that no processor of this build's kind has.
#if defined(__aarch64__)
constexpr char kOtherProcessorsSet[] = "sse2";
#else
// Chosen by __aarch64__, so the named set always belongs to the other architecture's kernels.
constexpr char kOtherProcessorsSet[] = "neon";
#endif

// Lets gtest name a failing parameter by its case name instead of dumping its bytes.
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

std::vector<BadInput> badInputs() {
  // Two whole frames: 31 + 2 × (6 + 48) = 139 bytes.
  const Bytes y4m = text(kHeader) + frames(2);
  Bytes corruptPng = smallPng();
  // Flips bits of the middle byte, leaving a file that starts like a PNG but does not decode.
  corruptPng[corruptPng.size() / 2] ^= 0x5A;
  const Bytes png = smallPng();
  // Keeps the first half of a valid PNG.
  const Bytes cutPng(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2));
  const std::vector<std::string> onlyInput = {"in.y4m"};
  const std::vector<std::string> onlyPng = {"in.png"};
  // A library path given to --module that must be refused as not a korvex filter module.
  const std::string stray = KORVEX_STRAY_LIBRARY;

  // Where a fault follows whole frames, the expected entries add out.partial.y4m, and the message
  // says out.y4m was not written. For example, cut_third_frame has 139 whole bytes, then "FRAME\n"
  // and 20 of 48 bytes, so frame 2 is cut and 2 frames are kept.
  return {
      // Input files.
      {"missing_input",
       nullptr,
       {"missing.y4m", "out.y4m"},
       1,
       "missing.y4m: cannot open: No such file or directory",
       {}},
      {"directory_input", makeSubdirectory, {"sub", "out.y4m"}, 1, "sub: is a directory", {"sub"}},
      {"empty_input", input("in.y4m", {}), {"in.y4m", "out.y4m"}, 1, "in.y4m: is empty", onlyInput},
      {"unknown_format",
       input("in.y4m", text("GIF89a and more")),
       {"in.y4m", "out.y4m"},
       1,
       "in.y4m: unknown format: neither a YUV4MPEG2 stream nor a PNG picture",
       onlyInput},
      // Stream headers.
      {"no_width",
       input("in.y4m", text("YUV4MPEG2 H4 F25:1\n")),
       {"in.y4m", "out.y4m"},
       1,
       "in.y4m: the stream header lacks its frame width (W) or height (H)",
       onlyInput},
      {"zero_width",
       input("in.y4m", text("YUV4MPEG2 W0 H4\n")),
       {"in.y4m", "out.y4m"},
       1,
       "in.y4m: the stream header's width 'W0' is not a positive whole number",
       onlyInput},
      {"negative_height",
       input("in.y4m", text("YUV4MPEG2 W8 H-4\n")),
       {"in.y4m", "out.y4m"},
       1,
       "in.y4m: the stream header's height 'H-4' is not a positive whole number",
       onlyInput},
      // A size beyond what a 32-bit integer holds is still a size, too large.
      {"overflowing_width",
       input("in.y4m", text("YUV4MPEG2 W4294967304 H4\n")),
       {"in.y4m", "out.y4m"},
       1,
       "in.y4m: frames of 4294967304x4 are too large: at most 32768 pixels a side",
       onlyInput},
      {"largest_int_width",
       input("in.y4m", text("YUV4MPEG2 W2147483647 H4\n")),
       {"in.y4m", "out.y4m"},
       1,
       "in.y4m: frames of 2147483647x4 are too large: at most 32768 pixels a side",
       onlyInput},
      {"endless_height",
       input("in.y4m", text("YUV4MPEG2 W8 H000000000000000000000000000009999999999999\n")),
       {"in.y4m", "out.y4m"},
       1,
       "in.y4m: frames of 8x000000000000000000000000000009999999999999 are too large",
       onlyInput},
      {"absurd_side",
       input("in.y4m", text("YUV4MPEG2 W99999 H2\n")),
       {"in.y4m", "out.y4m"},
       1,
       "in.y4m: frames of 99999x2 are too large: at most 32768 pixels a side and 134217728 pixels a frame",
       onlyInput},
      {"absurd_area",
       input("in.y4m", text("YUV4MPEG2 W30000 H30000\n")),
       {"in.y4m", "out.y4m"},
       1,
       "in.y4m: frames of 30000x30000 are too large",
       onlyInput},
      {"unknown_colourspace",
       input("in.y4m", text("YUV4MPEG2 W8 H4 C420foo\n")),
       {"in.y4m", "out.y4m"},
       1,
       "in.y4m: unknown colourspace C420foo (known: 420jpeg",
       onlyInput},
      {"not_y4m_magic",
       input("in.y4m", text("YUV4MPEG2X W8 H4\n")),
       {"in.y4m", "out.y4m"},
       1,
       "in.y4m: not a YUV4MPEG2 stream",
       onlyInput},
      {"header_cut_short",
       input("in.y4m", text("YUV4MPEG2 W8 H4")),
       {"in.y4m", "out.y4m"},
       1,
       "in.y4m: the stream header is cut short: the input ends inside it",
       onlyInput},
      // Lines ended as a Windows text tool ends them.
      {"crlf_stream_header",
       input("in.y4m", text("YUV4MPEG2 W8 H4 F25:1 C420jpeg\r\nFRAME\r\n") + Bytes(kFrameBytes, 1)),
       {"in.y4m", "out.y4m"},
       1,
       "in.y4m: the stream header ends in CR LF, a Windows line end; YUV4MPEG2 lines end in LF alone, and a "
       "stream converted as text has its frames damaged too: write it again from its source, e.g. with "
       "ffmpeg "
       "-f yuv4mpegpipe",
       onlyInput},
      {"crlf_frame_header",
       input("in.y4m", text(kHeader) + text("FRAME\r\n") + Bytes(kFrameBytes, 1)),
       {"in.y4m", "out.y4m"},
       1,
       "in.y4m: the header of frame 0 ends in CR LF, a Windows line end;",
       onlyInput},
      {"crlf_frame_header_with_parameters",
       input("in.y4m", text(kHeader) + frames(1) + text("FRAME Ipip\r\n") + Bytes(kFrameBytes, 1)),
       {"in.y4m", "out.y4m"},
       1,
       "in.y4m: the header of frame 1 ends in CR LF, a Windows line end;",
       {"in.y4m", "out.partial.y4m"}},
      // Interlacing decides whether fields are sharpened apart: never guessed.
      {"unknown_interlacing",
       input("in.y4m", text("YUV4MPEG2 W8 H4 F25:1 Ix C420jpeg\n") + frames(1)),
       {"in.y4m", "out.y4m"},
       1,
       "in.y4m: the stream header's interlacing 'Ix' is none of Ip, It, Ib, Im and I?, so whether its frames "
       "are two fields is unknown",
       onlyInput},
      {"header_too_long",
       input("in.y4m", text("YUV4MPEG2 W8 H4 X" + std::string(5000, 'a') + "\n")),
       {"in.y4m", "out.y4m"},
       1,
       "in.y4m: the stream header is longer than 4096 bytes",
       onlyInput},
      // Frames: whatever whole frames came before a fault are kept, under a
      // name that says they are not the whole result.
      {"bad_first_frame_header",
       input("in.y4m", text(kHeader) + text("FRAMX\n")),
       {"in.y4m", "out.y4m"},
       1,
       "in.y4m: the header of frame 0 does not start with FRAME",
       onlyInput},
      {"bad_second_frame_header",
       input("in.y4m", text(kHeader) + frames(1) + text("GARBAGE\n")),
       {"in.y4m", "out.y4m"},
       1,
       "in.y4m: the header of frame 1 does not start with FRAME: expected at byte 85, where frame 0's 48 "
       "bytes "
       "end; none found within 65536 bytes either side; out.y4m was not written; the whole frame before it "
       "is in out.partial.y4m",
       {"in.y4m", "out.partial.y4m"}},
      // A writer whose frames are shorter or longer than the layout says.
      {"frame_written_short",
       input("in.y4m", text(kHeader) + text("FRAME\n") + Bytes(kFrameBytes - 9, 1) + frames(2)),
       {"in.y4m", "out.y4m"},
       1,
       "in.y4m: the header of frame 1 does not start with FRAME: expected at byte 85, where frame 0's 48 "
       "bytes "
       "end; found at byte 76, 9 bytes earlier; out.y4m was not written; the whole frame before it is in "
       "out.partial.y4m",
       {"in.y4m", "out.partial.y4m"}},
      {"frame_written_long",
       input("in.y4m", text(kHeader) + frames(1) + Bytes(1000, 7) + frames(1)),
       {"in.y4m", "out.y4m"},
       1,
       "in.y4m: the header of frame 1 does not start with FRAME: expected at byte 85, where frame 0's 48 "
       "bytes "
       "end; found at byte 1085, 1000 bytes later; out.y4m was not written; the whole frame before it is in "
       "out.partial.y4m",
       {"in.y4m", "out.partial.y4m"}},
      {"first_frame_header_late",
       input("in.y4m", text(kHeader) + Bytes(5, 0) + frames(1)),
       {"in.y4m", "out.y4m"},
       1,
       "in.y4m: the header of frame 0 does not start with FRAME: expected at byte 31, after the stream "
       "header; "
       "found at byte 36, 5 bytes later",
       onlyInput},
      // A file far too short for the frames its header claims.
      {"file_too_short_for_its_frame",
       input("in.y4m", text("YUV4MPEG2 W11584 H11584 C444p16\nFRAME\n") + Bytes(21, 0)),
       {"in.y4m", "out.y4m"},
       1,
       "in.y4m: frame 0 is cut short: 21 of its 805134336 bytes",
       onlyInput},
      {"cut_first_frame",
       input("in.y4m", text(kHeader) + text("FRAME\n") + Bytes(20, 1)),
       {"in.y4m", "out.y4m"},
       1,
       "in.y4m: frame 0 is cut short: 20 of its 48 bytes",
       onlyInput},
      {"cut_third_frame",
       input("in.y4m", y4m + text("FRAME\n") + Bytes(20, 1)),
       {"in.y4m", "out.y4m"},
       1,
       "in.y4m: frame 2 is cut short: 20 of its 48 bytes; out.y4m was not written; the 2 whole frames "
       "before it are in out.partial.y4m",
       {"in.y4m", "out.partial.y4m"}},
      {"frame_header_cut_short",
       input("in.y4m", y4m + text("FRA")),
       {"in.y4m", "out.y4m"},
       1,
       "in.y4m: the header of frame 2 is cut short: the input ends inside it; out.y4m was not written; the 2 "
       "whole frames before it are in out.partial.y4m",
       {"in.y4m", "out.partial.y4m"}},
      // Pictures.
      {"palette_png",
       input("in.png", encodePalettePng(4, 4)),
       {"in.png", "out.png"},
       1,
       "in.png: palette PNGs are not supported",
       onlyPng},
      {"one_bit_gray_png",
       input("in.png", encodeOneBitGrayPng(9, 4)),
       {"in.png", "out.png"},
       1,
       "in.png: 1-bit gray PNGs are not supported",
       onlyPng},
      {"corrupt_png",
       input("in.png", corruptPng),
       {"in.png", "out.png"},
       1,
       "in.png: not a readable PNG: ",
       onlyPng},
      {"cut_png", input("in.png", cutPng), {"in.png", "out.png"}, 1, "in.png: not a readable PNG: ", onlyPng},
      // One size limit for every format, in korvex's words.
      {"png_too_wide",
       input("in.png",
             encodePng(PngPicture{
                 200000, 1, 8, {Plane{200000, 1, std::vector<uint32_t>(200000, 7)}}, false, "", ""})),
       {"in.png", "out.png"},
       1,
       "in.png: a picture of 200000x1 is too large: at most 32768 pixels a side and 134217728 pixels a "
       "picture",
       onlyPng},
      {"png_taller_than_y4m_may_be",
       input("in.png", encodePng(PngPicture{
                           1, 40000, 16, {Plane{1, 40000, std::vector<uint32_t>(40000, 7)}}, false, "", ""})),
       {"in.png", "out.png"},
       1,
       "in.png: a picture of 1x40000 is too large: at most 32768 pixels a side",
       onlyPng},
      {"png_text_chunk_claiming_gigabytes",
       input("in.png",
             readFile(sourceDirectory() + "/fuzz/regressions/png/text_chunk_claiming_512_megabytes.png")),
       {"in.png", "out.png"},
       1,
       "in.png: not a readable PNG: a tEXt chunk of 536870944 bytes is larger than the 4194304 bytes allowed",
       onlyPng},
      // Options.
      {"amount_below",
       input("in.y4m", y4m),
       {"--amount", "0", "in.y4m", "out.y4m"},
       2,
       "--amount 0 is out of range: the module's slider takes 1 to 500",
       onlyInput},
      {"range_above",
       input("in.y4m", y4m),
       {"--range=21", "in.y4m", "out.y4m"},
       2,
       "--range 21 is out of range: the module's slider takes 1 to 20",
       onlyInput},
      {"threshold_below",
       input("in.y4m", y4m),
       {"--threshold", "-1", "in.y4m", "out.y4m"},
       2,
       "--threshold -1 is out of range: the module's slider takes 0 to 500",
       onlyInput},
      {"amount_not_a_number",
       input("in.y4m", y4m),
       {"--amount", "12x", "in.y4m", "out.y4m"},
       2,
       "--amount: '12x' is not a whole number (see korvex --help)",
       onlyInput},
      {"amount_huge",
       input("in.y4m", y4m),
       {"--amount", "99999999999", "in.y4m", "out.y4m"},
       2,
       "--amount: 99999999999 is far out of range",
       onlyInput},
      {"amount_without_value", nullptr, {"--amount"}, 2, "--amount needs a value", {}},
      {"threads_zero",
       input("in.y4m", y4m),
       {"--threads", "0", "in.y4m", "out.y4m"},
       2,
       "--threads 0 is out of range: 1 to 1024",
       onlyInput},
      {"unknown_option", nullptr, {"--sharpness", "3", "a", "b"}, 2, "unknown option --sharpness", {}},
      {"flag_with_value", nullptr, {"--quiet=yes", "a", "b"}, 2, "--quiet takes no value", {}},
      {"missing_output", input("in.y4m", y4m), {"in.y4m"}, 2, "missing OUTPUT after in.y4m", onlyInput},
      {"too_many_files", nullptr, {"a", "b", "c"}, 2, "too many files: c", {}},
      {"png_named_y4m",
       input("in.png", png),
       {"in.png", "out.y4m"},
       2,
       "out.y4m: a PNG input is written as PNG; name the output .png",
       onlyPng},
      // The module.
      {"module_missing",
       input("in.y4m", y4m),
       {"--module", "nowhere.auf", "in.y4m", "out.y4m"},
       3,
       "nowhere.auf: no module there (give one with --module PATH)",
       onlyInput},
      {"module_not_a_library",
       input("in.y4m", y4m),
       {"--module", "in.y4m", "in.y4m", "out.y4m"},
       3,
       "in.y4m: cannot be used as the module: ",
       onlyInput},
      {"module_without_table",
       input("in.y4m", y4m),
       {"--module", stray, "in.y4m", "out.y4m"},
       3,
       stray + ": cannot be used as the module: not a korvex filter module",
       onlyInput},
      // The output.
      {"output_is_input",
       input("in.y4m", y4m),
       {"in.y4m", "in.y4m"},
       1,
       "in.y4m: is the input file in.y4m; write to another file",
       onlyInput},
      {"output_is_input_by_another_path",
       inputAnd("in.y4m", y4m, makeSubdirectory),
       {"./in.y4m", "sub/../in.y4m"},
       1,
       "sub/../in.y4m: is the input file ./in.y4m; write to another file",
       {"in.y4m", "sub"}},
      {"output_is_a_hard_link_to_input",
       inputAnd(
           "in.y4m", y4m,
           [](const ScratchDirectory& d) { link(d.file("in.y4m").c_str(), d.file("same.y4m").c_str()); }),
       {"in.y4m", "same.y4m"},
       1,
       "same.y4m: is the input file in.y4m; write to another file",
       {"in.y4m", "same.y4m"}},
      {"output_folder_missing",
       input("in.y4m", y4m),
       {"in.y4m", "nowhere/out.y4m"},
       1,
       "nowhere/out.y4m: cannot create a file in nowhere: No such file or directory",
       onlyInput},
      // The switch that holds the kernels: a misspelt set, or another
      // processor's, is refused rather than run as the widest.
      {"misspelt_kernel_set",
       input("in.y4m", y4m),
       {"in.y4m", "out.y4m"},
       2,
       "KORVEX_KERNELS=avx: not a kernel set of this processor, which runs scalar, ",
       onlyInput,
       "avx"},
      {"kernel_set_of_another_processor",
       input("in.y4m", y4m),
       {"--info"},
       2,
       std::string("KORVEX_KERNELS=") + kOtherProcessorsSet + ": not a kernel set of this processor",
       onlyInput,
       kOtherProcessorsSet},
  };
}

class BadInputs : public ::testing::TestWithParam<BadInput> {};

// Prepares the folder, runs the tool there with KORVEX_KERNELS set as the case asks, then restores
// the variable before any check can end the test early.
TEST_P(BadInputs, OneMessageAnExitStatusAndNothingHalfWritten) {
  const BadInput& c = GetParam();
  ScratchDirectory scratch;
  if (c.prepare) c.prepare(scratch);
  // Taken before the run and compared after it. Where a case writes in.y4m, the tool must leave it
  // byte for byte as it was.
  const Bytes inputBefore = readFile(scratch.file("in.y4m"));

  // The value is copied into a string because std::getenv's pointer may be invalidated by the
  // setenv that follows.
  const char* outside = std::getenv("KORVEX_KERNELS");
  const std::string saved = outside != nullptr ? outside : "";
  if (c.kernels != nullptr) testing::setEnvironment("KORVEX_KERNELS", c.kernels);
  const RunResult run = runKorvex(c.arguments, {}, scratch.path());
  // Puts back the outside value, or removes the variable where it was unset before.
  if (c.kernels != nullptr)
    testing::setEnvironment("KORVEX_KERNELS", outside != nullptr ? saved.c_str() : nullptr);
  EXPECT_EQ(run.exitStatus, c.exitStatus) << run.err;
  // Messages ending in ": " leave the system's or the decoder's wording that follows open.
  EXPECT_NE(run.err.find("korvex: " + c.message), std::string::npos) << run.err;
  // Exactly one newline, and it ends the text: one line on stderr.
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_EQ(run.err.back(), '\n');
  EXPECT_TRUE(run.out.empty());
  // The folder must hold exactly the expected names. Any stray temporary or output file fails
  // this.
  EXPECT_EQ(scratch.entries(), c.entries);
  EXPECT_EQ(readFile(scratch.file("in.y4m")), inputBefore) << "the input was touched";
}

// Each case's test name is its name field, so those names must be unique and valid as test names.
INSTANTIATE_TEST_SUITE_P(Refused, BadInputs, ::testing::ValuesIn(badInputs()),
                         [](const ::testing::TestParamInfo<BadInput>& info) {
                           return std::string(info.param.name);
                         });

// The frames before a cut-short one are whole and sharpened, in a file
// named as partial or on standard output.
TEST(CutShortStream, WholeFramesBeforeTheFaultAreWrittenThenTheError) {
  // The cut stream is the whole stream plus a third frame of 20 of its 48 bytes. So its kept
  // output must equal what the whole stream gives.
  ScratchDirectory scratch;
  const Bytes whole = text(kHeader) + frames(2);
  const Bytes cut = whole + text("FRAME\n") + Bytes(20, 1);
  writeFile(scratch.file("whole.y4m"), whole);
  writeFile(scratch.file("cut.y4m"), cut);
  // The reference output comes from the tool itself on the two whole frames. Quiet mode keeps it
  // from writing anything else.
  ASSERT_EQ(runKorvex({"-q", "whole.y4m", "expected.y4m"}, {}, scratch.path()).exitStatus, 0);
  const Bytes expected = readFile(scratch.file("expected.y4m"));

  // With a named output, the two frames go to out.partial.y4m and out.y4m must not exist.
  const RunResult toFile = runKorvex({"cut.y4m", "out.y4m"}, {}, scratch.path());
  EXPECT_EQ(toFile.exitStatus, 1);
  EXPECT_EQ(readFile(scratch.file("out.partial.y4m")), expected);
  EXPECT_FALSE(fileExists(scratch.file("out.y4m")));

  // Here the second argument is fed to standard input, and "-" "-" reads stdin and writes stdout.
  // The kept frames arrive on stdout and the message names stdin and stdout, with no "was not
  // written" clause.
  const RunResult toStdout = runKorvex({"-", "-"}, cut);
  EXPECT_EQ(toStdout.exitStatus, 1);
  EXPECT_EQ(toStdout.out, expected);
  EXPECT_EQ(toStdout.err,
            "korvex: stdin: frame 2 is cut short: 20 of its 48 bytes; the 2 whole frames before it are in "
            "stdout\n");
}

// The frame's memory is never taken: the run ends within a few megabytes.
TEST(CutShortStream, AFileTooShortForItsFrameIsRefusedBeforeTheFrameIsAllocated) {
  ScratchDirectory scratch;
  // 11584² is 134189056 pixels, under the 134217728 limit. Three 16-bit planes make 805134336
  // bytes, so the header passes the size check and only the 21 data bytes are short.
  writeFile(scratch.file("in.y4m"), text("YUV4MPEG2 W11584 H11584 C444p16\nFRAME\n") + Bytes(21, 0));
  const RunResult run = runKorvex({"in.y4m", "out.y4m"}, {}, scratch.path());
  EXPECT_EQ(run.exitStatus, 1);
  // A peak resident size under 64 MiB shows the 805134336-byte frame was never taken.
  EXPECT_LT(run.maxResidentKb, 64 * 1024) << "korvex took memory for a frame the file cannot hold";
}

// The address space korvex runs in for the cases below: enough for the
// tool, its module and a few megabytes of data, far from any of the frames.
constexpr int kAddressSpaceKb = 64 * 1024;

// A 60-byte stream header promising 16384x8192 4:4:4 16-bit frames (768 MiB
// each) and then a frame that ends after a few bytes: the frame's memory
// comes only as its bytes do, so the run ends at the cut, by file and by
// pipe, in an address space a twelfth of the frame.
TEST(CutShortStream, AHugeFrameThatEndsCostsNoMoreThanItsBytes) {
  // 16384 × 8192 is 134217728 pixels, exactly the per-frame limit. Three 16-bit planes make
  // 805306368 bytes, the number in the message.
  const std::string header = "YUV4MPEG2 W16384 H8192 F25:1 Ip A10:1 C444p16 XYSCSS=444P16\n";
  ASSERT_EQ(header.size(), 60u);
  ScratchDirectory scratch;
  writeFile(scratch.file("in.y4m"), text(header) + text("FRAME\n") + Bytes(1000, 9));
  // The same file given by name, by redirect, and through a pipe.
  for (const char* feed : {"in.y4m", "- < in.y4m", "- < <(cat in.y4m)"}) {
    SCOPED_TRACE(feed);
    // ulimit -v counts KiB, so the tool gets 64 MiB of address space. The 768 MiB frame could
    // never be taken whole under it.
    const RunResult run = runShell(
        "ulimit -v " + std::to_string(kAddressSpaceKb) + "; '" + toolPath() + "' " + feed + " out.y4m",
        scratch.path());
    EXPECT_EQ(run.exitStatus, 1);
    // Only the text after the source name is matched, since that name is in.y4m for the file and
    // stdin for the other two.
    EXPECT_NE(run.err.find(": frame 0 is cut short: 1000 of its 805306368 bytes; out.y4m was not written\n"),
              std::string::npos)
        << run.err;
  }
}

// A valid stream whose frame does not fit the address space ends with a
// message and status 1, whichever stage runs out, never an abort.
TEST(OutOfMemory, AValidStreamTooLargeForTheMemoryEndsWithAMessage) {
  // 3840 × 2160 × 3 planes × 2 bytes = 49766400 bytes, exactly one whole frame. So the stream is
  // valid and memory, not truncation, ends the run.
  ScratchDirectory scratch;
  const RunResult run =
      runShell("ulimit -v " + std::to_string(kAddressSpaceKb) +
                   "; { echo 'YUV4MPEG2 W3840 H2160 C444p16'; echo FRAME; head -c 49766400 2>/dev/null "
                   "/dev/zero; } | '" +
                   toolPath() + "' - out.y4m",
               scratch.path());
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(
      run.err,
      "korvex: stdin: out of memory for frame 0 (49766400 bytes, 3840x2160); out.y4m was not written\n");
  // Not even a partial or temporary file remains.
  EXPECT_TRUE(scratch.entries().empty());
}

// input is the file written for the case. feed is the shell text with IN standing for that file.
// source is the name expected in the message.
struct FrameMemoryCase {
  const char* name;
  const char* input;   // in.y4m or in.png, 1920x1080
  const char* feed;    // how korvex is given it; IN is its name
  const char* source;  // the name korvex gives it
  int addressSpaceKb;
  int threads;
};

void PrintTo(const FrameMemoryCase& c, std::ostream* os) { *os << c.name; }

class OutOfMemoryDuringAFrame : public ::testing::TestWithParam<FrameMemoryCase> {};

// Memory that runs out while a whole frame is sharpened, in korvex or in the
// module, is told as that, naming the input and what became of the output,
// with status 1, by file, by redirect and by pipe.
TEST_P(OutOfMemoryDuringAFrame, SaysSoNamingTheInputAndTheOutput) {
  const FrameMemoryCase& c = GetParam();
  testing::SeededRandom random;
  ScratchDirectory scratch;
  // A PNG case writes three random 8-bit 1920x1080 channels. A y4m case writes two random 4:2:0
  // frames of that size.
  const bool png = std::string(c.input) == "in.png";
  if (png) {
    PngPicture picture;
    picture.width = 1920;
    picture.height = 1080;
    for (int channel = 0; channel < 3; ++channel)
      picture.channels.push_back(randomPlane(1920, 1080, 8, random));
    writeFile(scratch.file(c.input), encodePng(picture));
  } else {
    Y4mClip clip;
    clip.header = "YUV4MPEG2 W1920 H1080 F25:1 C420jpeg";
    for (int f = 0; f < 2; ++f) {
      clip.frameHeaders.push_back("FRAME");
      clip.frames.push_back(randomY4mFrame(1920, 1080, Y4mPlanes{8, 1, 1, false}, random));
    }
    writeFile(scratch.file(c.input), encodeY4m(clip));
  }
  std::string feed = c.feed;
  // Every feed holds IN. For example, "- < IN" becomes "- < in.y4m".
  feed.replace(feed.find("IN"), 2, c.input);
  const std::string output = png ? "out.png" : "out.y4m";
  const std::string tool = "'" + toolPath() + "' -q --threads " + std::to_string(c.threads);
  // A feed starting with "cat" becomes a pipeline into "-". Any other feed is placed as the tool's
  // input argument.
  const std::string command =
      feed.rfind("cat", 0) == 0 ? feed + " | " + tool + " - " + output : tool + " " + feed + " " + output;
  const RunResult run =
      runShell("ulimit -v " + std::to_string(c.addressSpaceKb) + "; " + command, scratch.path());
  EXPECT_EQ(run.exitStatus, 1) << run.err;
  // The message names the source, says "picture" for PNG and "frames" for y4m, and says the output
  // was not written.
  EXPECT_EQ(run.err, "korvex: " + std::string(c.source) + ": out of memory for its 1920x1080 " +
                         (png ? "picture" : "frames") + "; " + output + " was not written\n");
  EXPECT_EQ(scratch.entries(), std::vector<std::string>{c.input});
}

// Y4M runs get 64 MiB with one thread, PNG runs 48 MiB with two.
INSTANTIATE_TEST_SUITE_P(
    Frames, OutOfMemoryDuringAFrame,
    ::testing::Values(FrameMemoryCase{"y4m_file", "in.y4m", "IN", "in.y4m", 65536, 1},
                      FrameMemoryCase{"y4m_redirect", "in.y4m", "- < IN", "stdin", 65536, 1},
                      FrameMemoryCase{"y4m_pipe", "in.y4m", "cat IN", "stdin", 65536, 1},
                      FrameMemoryCase{"png_file", "in.png", "IN", "in.png", 49152, 2},
                      FrameMemoryCase{"png_redirect", "in.png", "- < IN", "stdin", 49152, 2},
                      FrameMemoryCase{"png_pipe", "in.png", "cat IN", "stdin", 49152, 2}),
    [](const ::testing::TestParamInfo<FrameMemoryCase>& info) { return std::string(info.param.name); });

// Even with -y, a run that fails on its first frame header leaves the existing out.y4m with its
// old bytes, and adds no file.
TEST(FailedRun, LeavesAnExistingOutputAsItWas) {
  ScratchDirectory scratch;
  writeFile(scratch.file("in.y4m"), text(kHeader) + text("FRAMX\n"));
  writeFile(scratch.file("out.y4m"), text("what was there before"));
  const RunResult run = runKorvex({"-y", "in.y4m", "out.y4m"}, {}, scratch.path());
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(readFile(scratch.file("out.y4m")), text("what was there before"));
  EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"in.y4m", "out.y4m"}));
}

TEST(FailedRun, StandardOutputAppendedToTheInputIsRefused) {
  ScratchDirectory scratch;
  const Bytes y4m = text(kHeader) + frames(1);
  writeFile(scratch.file("in.y4m"), y4m);
  // The shell opens in.y4m for appending as the tool's stdout. The tool must see that stdout is
  // its input and refuse before writing a byte.
  const RunResult run = runShell("'" + toolPath() + "' in.y4m - >> in.y4m", scratch.path());
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "korvex: stdout: is the input file in.y4m; write to another file\n");
  EXPECT_EQ(readFile(scratch.file("in.y4m")), y4m);
}

// An interrupted run removes its named temporary file as a failed one does. The
// tool waits on standard input, which this test holds open, until the
// temporary file is there to be seen.
TEST(InterruptedRun, LeavesNoTemporaryFile) {
  // The child reads from a pipe this test holds open. After one whole frame it waits for more, so
  // its temporary file can be seen before the interrupt.
  ScratchDirectory scratch;
  int feed[2];
  ASSERT_EQ(pipe(feed), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(feed[0], STDIN_FILENO);
    close(feed[0]);
    close(feed[1]);
    // Exit statuses 126 and 127 set apart a failed chdir and a failed exec from the tool's own
    // statuses.
    if (chdir(scratch.path().c_str()) != 0) _exit(126);
    // The named temporary file, where unnamed ones are not to be had.
    setenv("KORVEX_NO_TMPFILE", "1", 1);
    execl(toolPath().c_str(), toolPath().c_str(), "-q", "-", "out.y4m", static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent keeps only the write end. Keeping it open stops the tool from seeing end of input.
  close(feed[0]);
  const Bytes start = text(kHeader) + frames(1);
  ASSERT_EQ(write(feed[1], start.data(), start.size()), static_cast<ssize_t>(start.size()));
  bool temporarySeen = false;
  // Polls for up to 2000 × 5 ms, ten seconds, until the folder holds one entry: the temporary
  // file.
  for (int tries = 0; tries < 2000 && !temporarySeen; ++tries) {
    temporarySeen = scratch.entries().size() == 1;
    if (!temporarySeen) usleep(5000);
  }
  ASSERT_TRUE(temporarySeen) << "korvex never created its temporary file";
  // The temporary file is hidden and named after the output: ".out.y4m.korvex-" and a suffix.
  EXPECT_EQ(scratch.entries()[0].rfind(".out.y4m.korvex-", 0), 0u) << scratch.entries()[0];
  kill(child, SIGINT);
  int status = 0;
  waitpid(child, &status, 0);
  // The write end is closed only after the child is reaped, so end of input cannot end the run
  // before SIGINT does.
  close(feed[1]);
  // The tool must end by SIGINT itself, not by an ordinary exit.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
  // Removing the temporary file leaves the folder empty, with no out.y4m either.
  EXPECT_TRUE(scratch.entries().empty());
}

}  // namespace
}  // namespace korvex::tool_testing
