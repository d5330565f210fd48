#include "tool/tune_command.h"

#include <strings.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "tool/command_line.h"
#include "tool/input_stream.h"
#include "tool/module_path.h"
#include "tool/option_reader.h"
#include "tool/output_file.h"
#include "tool/path_names.h"
#include "tool/tool_error.h"

namespace korvex::tool {
namespace {

// The sheet is one picture in memory and in a viewer: past this many
// pixels a smaller crop, zoom or grid says more.
constexpr int64_t kMaxSheetPixels = int64_t{1} << 25;
constexpr int32_t kDefaultCropSide = 128;

ToolError usage(const std::string& problem) {
  return ToolError(kExitUsage, "tune: " + problem + " (see korvex tune --help)");
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// "WxH+X+Y", or "WxH" to have the window placed where the detail is.
void parseCrop(const std::string& text, TuneOptions& options) {
  const std::string option = "--crop";
  const size_t times = text.find('x');
  const size_t plus = text.find('+');
  if (times == std::string::npos || (plus != std::string::npos && plus < times))
    throw usage(option + ": '" + text + "' is not WxH+X+Y or WxH");
  CropRect crop;
  crop.width = parseWhole(option + " width", text.substr(0, times), 1, INT32_MAX, usage);
  const std::string rest = text.substr(times + 1);
  const std::vector<std::string> parts = split(rest, '+');
  if (parts.size() != 1 && parts.size() != 3) throw usage(option + ": '" + text + "' is not WxH+X+Y or WxH");
  crop.height = parseWhole(option + " height", parts[0], 1, INT32_MAX, usage);
  if (parts.size() == 3) {
    crop.x = parseWhole(option + " X", parts[1], 0, INT32_MAX, usage);
    crop.y = parseWhole(option + " Y", parts[2], 0, INT32_MAX, usage);
    options.cropPlaced = true;
  }
  options.crop = crop;
}

// "amount, range and threshold".
std::string sliderNameList() {
  std::string text;
  for (int s = 0; s < kSliderCount; ++s)
    text += std::string(s == 0 ? "" : s + 1 == kSliderCount ? " and " : ", ") + kSliders[s].option;
  return text;
}

std::string listText(const std::vector<int32_t>& values) {
  std::string text;
  for (int32_t value : values) text += (text.empty() ? "" : ", ") + std::to_string(value);
  return text;
}

bool isPng(InputStream& in) {
  uint8_t head[sizeof kPngSignature] = {};
  return in.peek(head, sizeof head) == sizeof head && std::memcmp(head, kPngSignature, sizeof head) == 0;
}

bool isY4m(InputStream& in) {
  uint8_t head[sizeof kY4mMagic - 1] = {};
  return in.peek(head, sizeof head) == sizeof head && std::memcmp(head, kY4mMagic, sizeof head) == 0;
}

TunePicture readPicture(InputStream& in, int64_t frameIndex) {
  TunePicture picture;
  if (isPng(in)) {
    if (frameIndex != 0)
      throw usage("--frame " + std::to_string(frameIndex) + ": " + in.name() +
                  " is a PNG picture, which has only frame 0");
    picture.png = readPng(in);
    return picture;
  }
  if (!isY4m(in)) {
    uint8_t any = 0;
    if (in.peek(&any, 1) == 0) throw ToolError(kExitInput, in.name() + ": is empty");
    throw ToolError(kExitInput, in.name() + ": unknown format: neither a YUV4MPEG2 stream nor a PNG picture");
  }
  picture.fromY4m = true;
  Y4mReader reader(in);
  picture.layout = reader.layout();
  picture.colours = coloursOfY4m(picture.layout, reader.header());
  for (int64_t i = 0; i <= frameIndex; ++i)
    if (!reader.readFrame(picture.frame)) {
      const int64_t frames = reader.framesRead();
      throw usage("--frame " + std::to_string(frameIndex) + " is past the end of " + in.name() + ": it has " +
                  std::to_string(frames) + (frames == 1 ? " frame" : " frames") + ", counted from 0");
    }
  return picture;
}

CropRect chooseCrop(const TuneOptions& options, const TunePicture& picture, const std::string& name) {
  const int32_t width = picture.width(), height = picture.height();
  if (!options.crop) {
    return mostDetailedWindow(picture.detailPlane(), std::min(width, kDefaultCropSide),
                              std::min(height, kDefaultCropSide));
  }
  const CropRect crop = *options.crop;
  if (crop.width > width || crop.height > height || int64_t{crop.x} + crop.width > width ||
      int64_t{crop.y} + crop.height > height)
    throw usage("--crop " +
                (options.cropPlaced ? describeCrop(crop)
                                    : std::to_string(crop.width) + "x" + std::to_string(crop.height)) +
                " is not inside " + name + ", which is " + std::to_string(width) + "x" +
                std::to_string(height));
  if (!options.cropPlaced) return mostDetailedWindow(picture.detailPlane(), crop.width, crop.height);
  return crop;
}

// The values of one axis: as listed, or spread over the slider.
SheetAxis axisOf(const TuneOptions& options, int setting, const runner::Slider& slider) {
  SheetAxis axis{setting, options.values[setting]};
  if (axis.values.empty()) axis.values = spreadSliderValues(setting, slider, options.steps);
  return axis;
}

void checkBounds(const TuneOptions& options, const std::vector<runner::Slider>& sliders) {
  for (int s = 0; s < kSliderCount; ++s)
    for (int32_t value : options.values[s])
      if (value < sliders[s].minimum || value > sliders[s].maximum)
        throw usage(sliderOption(s) + " " + std::to_string(value) +
                    " is out of range: the module's slider takes " + std::to_string(sliders[s].minimum) +
                    " to " + std::to_string(sliders[s].maximum));
}

}  // namespace

TuneOptions parseTuneOptions(const std::vector<std::string>& arguments) {
  TuneOptions options;
  OptionReader reader(arguments, usage);
  while (reader.next()) {
    const std::string& argument = reader.option();
    auto value = [&] { return reader.value(); };
    auto flag = [&](bool& target) { reader.flag(target); };

    // A slider's bounds are the loaded module's, checked once it is loaded.
    const int slider = sliderOfOption(argument);
    if (slider >= 0) {
      options.values[slider] = reader.wholeListValue(INT32_MIN, INT32_MAX);
    } else if (argument == "--vary") {
      const std::string text = value();
      const std::vector<std::string> names = split(text, ',');
      if (names.size() != 2 || sliderNamed(names[0]) < 0 || sliderNamed(names[1]) < 0)
        throw usage("--vary " + text + ": name two of " + sliderNameList() + ", as in --vary " +
                    kSliders[kAmount].option + "," + kSliders[kRange].option);
      if (names[0] == names[1])
        throw usage("--vary " + text + ": names " + names[0] + " twice; name two sliders");
      options.rowSetting = sliderNamed(names[0]);
      options.columnSetting = sliderNamed(names[1]);
    } else if (argument == "--steps") {
      options.steps = reader.wholeValue(kMinSteps, kMaxSteps);
    } else if (argument == "--crop") {
      parseCrop(value(), options);
    } else if (argument == "--zoom") {
      options.zoom = reader.wholeValue(1, kMaxZoom);
    } else if (argument == "--frame") {
      options.frame = reader.wholeValue(0, INT32_MAX);
    } else if (argument == "--threads") {
      options.threads = reader.wholeValue(1, kMaxThreads);
    } else if (argument == "--module") {
      options.modulePath = value();
      if (options.modulePath.empty()) throw usage("--module needs a path");
    } else if (argument == "--help" || argument == "-h") {
      flag(options.help);
    } else if (argument == "--quiet" || argument == "-q") {
      flag(options.quiet);
    } else if (argument == "--overwrite" || argument == "-y") {
      flag(options.overwrite);
    } else {
      throw usage("unknown option " + argument);
    }
  }
  const std::vector<std::string>& positional = reader.positional();
  if (options.help) return options;

  const int fixed = kSliderCount - options.rowSetting - options.columnSetting;
  if (options.values[fixed].size() > 1)
    throw usage(sliderOption(fixed) + " " + listText(options.values[fixed]) +
                ": only a slider that varies takes a list (--vary " + kSliders[options.rowSetting].option +
                "," + kSliders[options.columnSetting].option + " varies the other two)");
  if (positional.empty()) throw usage("missing INPUT and SHEET.png");
  if (positional.size() == 1) throw usage("missing SHEET.png after " + positional[0]);
  if (positional.size() > 2) throw usage("too many files: " + positional[2]);
  options.input = positional[0];
  options.sheet = positional[1];
  const size_t dot = options.sheet.rfind('.');
  const bool hasExtension = dot != std::string::npos && dot >= fileNameStart(options.sheet);
  if (hasExtension && strcasecmp(options.sheet.c_str() + dot, ".png") != 0)
    throw usage(options.sheet + ": the sheet is a PNG picture; name it .png");
  return options;
}

std::string tuneUsageText() {
  // One paragraph beside the three slider options.
  static_assert(kSliderCount == 3, "the paragraph beside the slider options has three lines");
  const std::string besideSliders[kSliderCount] = {
      "the value of a slider that stays put (default: the",
      "module's); for a slider that varies, a list of values",
      "instead, as in " + sliderOption(kAmount) + " 10,25,50,100"};
  std::string sliderOptions;
  for (int s = 0; s < kSliderCount; ++s) {
    std::string option = "  " + sliderOption(s) + " N";
    option.resize(21, ' ');
    sliderOptions += option + besideSliders[s] + "\n";
  }
  return R"(Usage: korvex tune [options] INPUT SHEET.png

Writes a settings sheet: one crop of INPUT (a PNG picture, or a frame of a
YUV4MPEG2 stream), as it is and then sharpened at a grid of settings, each
cell labelled with its values. Every cell is what `korvex INPUT OUTPUT` writes
at those settings, cut to the crop. By default the rows vary --amount and
the columns --range, at the module's default --threshold.

Options:
  --vary A,B         the two sliders that vary, rows first: two of
                     )" +
         sliderNameList() + " (default " + kSliders[kAmount].option + "," + kSliders[kRange].option + R"()
  --steps N          how many values each varying slider takes, spread over
                     its bounds (default 5, 2 to 12): amount and threshold on
                     rounded, roughly logarithmic steps, range nearly evenly
)" + sliderOptions +
         R"(  --crop WxH+X+Y     the part of the picture to show (default: 128x128, or
                     less in a smaller picture, placed where the picture has
                     the most detail); WxH alone is placed that way too
  --zoom N           each pixel of the crop enlarged N times (default 2, 1 to 16)
  --frame N          the frame of a YUV4MPEG2 stream, counted from 0 (default 0)
  --threads N        threads the module works on (default: every core)
  --module PATH      the filter module to load (default: korvex.auf beside korvex)
  -y, --overwrite    replace SHEET.png if it exists
  -q, --quiet        no summary and no notes
  -h, --help         show this text

A PNG's sheet keeps its depth and channels (16-bit stays 16-bit, gray stays
gray, alpha stays). A stream's frame is shown as 8-bit R'G'B' from its own
Y'CbCr: BT.601 when narrower than 1280 and lower than 720, BT.709 otherwise;
limited range unless the header says XCOLORRANGE=FULL; each pixel with the
chroma sample that covers it.

Examples:
  korvex tune photo.png sheet.png
  korvex tune --vary amount,threshold --range 4 photo.png sheet.png
  korvex tune --vary threshold,range --threshold 0,50,100,200 --frame 100 clip.y4m sheet.png
)";
}

void runTune(const std::vector<std::string>& arguments) {
  const TuneOptions options = parseTuneOptions(arguments);
  if (options.help) {
    std::fputs(tuneUsageText().c_str(), stdout);
    return;
  }
  const std::string modulePath = options.modulePath.empty() ? defaultModulePath() : options.modulePath;
  auto filter = ModuleFilter::open(modulePath, threadsToUse(options.threads, options.quiet));
  const std::vector<runner::Slider>& sliders = filter->host().sliders();
  checkBounds(options, sliders);

  auto in = InputStream::open(options.input);
  TunePicture picture = readPicture(*in, options.frame);

  SheetPlan plan;
  plan.rows = axisOf(options, options.rowSetting, sliders[options.rowSetting]);
  plan.columns = axisOf(options, options.columnSetting, sliders[options.columnSetting]);
  plan.fixedSetting = kSliderCount - options.rowSetting - options.columnSetting;
  plan.fixedValue = options.values[plan.fixedSetting].empty() ? sliders[plan.fixedSetting].defaultValue
                                                              : options.values[plan.fixedSetting][0];
  plan.crop = chooseCrop(options, picture, in->name());
  plan.zoom = options.zoom;
  if (picture.fromY4m) plan.source = "frame " + std::to_string(options.frame);
  const SheetGeometry geometry = sheetGeometry(plan);
  if (int64_t{geometry.width} * geometry.height > kMaxSheetPixels)
    throw usage("the sheet would be " + std::to_string(geometry.width) + "x" +
                std::to_string(geometry.height) + " pixels; make it smaller with --crop, --zoom or --steps");

  auto out = OutputFile::create(options.sheet, in->identity(), in->name(), options.overwrite);
  std::vector<PngImage> cells;
  for (int32_t rowValue : plan.rows.values)
    for (int32_t columnValue : plan.columns.values) {
      SliderChoice choice;
      choice[plan.fixedSetting] = plan.fixedValue;
      choice[plan.rows.setting] = rowValue;
      choice[plan.columns.setting] = columnValue;
      filter->configure(choice);
      TunePicture sharpened = picture;
      sharpened.sharpen(*filter);
      cells.push_back(sharpened.showCrop(plan.crop));
    }
  writePng(out->stream(), composeSheet(plan, picture.showCrop(plan.crop), cells));
  out->commit();
  if (!options.quiet)
    std::fprintf(stderr, "korvex: wrote %s: crop %s of %s, rows %s %s, columns %s %s, %s %d\n",
                 out->name().c_str(), describeCrop(plan.crop).c_str(), in->name().c_str(),
                 kSliders[plan.rows.setting].option, listText(plan.rows.values).c_str(),
                 kSliders[plan.columns.setting].option, listText(plan.columns.values).c_str(),
                 kSliders[plan.fixedSetting].option, plan.fixedValue);
}

}  // namespace korvex::tool
