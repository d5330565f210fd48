// Kdenlive's effect description and Shotcut's filter folder as the build
// writes them beside the plug-in: their sliders are the module's, checked
// against its own table value by value and against the sliders' names and
// units, and a project each editor writes renders through melt bit for bit
// as the tool renders at the same values.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "plugins/frei0r/slider_position.h"
#include "host/sliders.h"
#include "tests/frei0r/host_runs.h"
#include "tests/frei0r/rgba_pictures.h"
#include "tests/tool/tool_runner.h"

namespace korvex::frei0r_testing {
namespace {

using tool_testing::ScratchDirectory;
using Attributes = std::map<std::string, std::string>;
using korvex::kSliders;
using korvex::SliderDescriptor;

std::string textOf(const std::string& path) {
  const tool_testing::Bytes bytes = tool_testing::readFile(path);
  return std::string(bytes.begin(), bytes.end());
}

std::string sourceText(const std::string& path) {
  return textOf(std::string(KORVEX_SOURCE_DIR) + "/" + path);
}

// A description file as the build wrote it.
std::string editorText(const std::string& path) {
  return textOf(std::string(KORVEX_EDITORS_DIR) + "/" + path);
}

// The text of each <name>...</name> element.
std::vector<std::string> elementTexts(const std::string& text, const std::string& name) {
  std::vector<std::string> found;
  const std::regex element("<" + name + ">([^<]*)</" + name + ">");
  for (std::sregex_iterator e(text.begin(), text.end(), element), end; e != end; ++e)
    found.push_back((*e)[1]);
  return found;
}

// Every match of a pattern's first group, in order.
std::vector<std::string> matches(const std::string& text, const std::string& pattern) {
  std::vector<std::string> found;
  const std::regex expression(pattern);
  for (std::sregex_iterator m(text.begin(), text.end(), expression), end; m != end; ++m)
    found.push_back((*m)[1]);
  return found;
}

// The attributes of each <name ...> element in an XML text.
std::vector<Attributes> elements(const std::string& text, const std::string& name) {
  std::vector<Attributes> found;
  const std::regex element("<" + name + "\\s([^>]*)>");
  const std::regex attribute("([\\w:]+)=\"([^\"]*)\"");
  for (std::sregex_iterator e(text.begin(), text.end(), element), end; e != end; ++e) {
    Attributes attributes;
    const std::string inside = (*e)[1];
    for (std::sregex_iterator a(inside.begin(), inside.end(), attribute); a != end; ++a)
      attributes[(*a)[1]] = (*a)[2];
    found.push_back(attributes);
  }
  return found;
}

// The numbers of a QML list property, `property var NAME: [1, 2, 3]`.
std::vector<double> qmlList(const std::string& text, const std::string& name) {
  std::smatch match;
  std::vector<double> numbers;
  if (!std::regex_search(text, match, std::regex("property var " + name + ": \\[([^\\]]*)\\]")))
    return numbers;
  const std::string list = match[1];
  const std::regex number("-?[0-9.]+");
  for (std::sregex_iterator n(list.begin(), list.end(), number), end; n != end; ++n)
    numbers.push_back(std::stod(n->str()));
  return numbers;
}

// MLT keeps a number an editor gives it as a double, and writes it into a
// project file, and hands it to a plug-in through an animation, as printf's
// %g (mlt_property.c).
std::string mltNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// The setting the plug-in makes of a parameter that MLT reads from its text.
int32_t pluginSetting(const std::string& number, int index) {
  return frei0r::settingAt(std::strtod(number.c_str(), nullptr), moduleSliders()[index]);
}

std::string parameterName(int index) {
  f0r_param_info_t info{};
  pluginApi()->getParamInfo(&info, index);
  return info.name;
}

// One slider of Kdenlive's description, as Kdenlive 22.12 (Debian 12) reads
// it: a slider shows the parameter's value times `factor`, cut to an integer
// by its spin box, and hands MLT the value it shows divided by the factor;
// `default` is the value MLT gets. It reads no `offset`, which later
// Kdenlives add to what they show: the description has none.
struct KdenliveSlider {
  Attributes attributes;
  double number(const std::string& name) const { return std::stod(attributes.at(name)); }
  double mltValue(int32_t shown) const { return shown / number("factor"); }
  int32_t shown(double mltValue) const { return static_cast<int32_t>(mltValue * number("factor")); }
};

const char kKdenliveDescription[] = "kdenlive/frei0r_korvex.xml";
const char kShotcutMetadata[] = "shotcut/korvex/meta_frei0r_korvex.qml";
const char kShotcutPanel[] = "shotcut/korvex/ui.qml";

std::vector<KdenliveSlider> kdenliveSliders() {
  std::vector<KdenliveSlider> sliders;
  for (const Attributes& attributes : elements(editorText(kKdenliveDescription), "parameter"))
    sliders.push_back(KdenliveSlider{attributes});
  return sliders;
}

TEST(EditorsTest, KdenliveShowsTheModulesSlidersValueByValue) {
  const std::vector<Attributes> effects = elements(editorText(kKdenliveDescription), "effect");
  ASSERT_EQ(effects.size(), 1u);
  EXPECT_EQ(effects[0].at("tag"), "frei0r.korvex");
  EXPECT_EQ(effects[0].at("id"), "frei0r.korvex");
  const std::vector<KdenliveSlider> sliders = kdenliveSliders();
  ASSERT_EQ(sliders.size(), moduleSliders().size());
  for (size_t i = 0; i < sliders.size(); ++i) {
    const KdenliveSlider& kdenlive = sliders[i];
    const runner::Slider& module = moduleSliders()[i];
    const int index = static_cast<int>(i);
    SCOPED_TRACE("parameter " + std::to_string(i));
    for (const char* attribute : {"name", "type", "default", "min", "max", "factor"})
      ASSERT_EQ(kdenlive.attributes.count(attribute), 1u) << attribute;
    EXPECT_EQ(kdenlive.attributes.count("offset"), 0u) << "Kdenlive 22.12 and later ones would differ";
    EXPECT_EQ(kdenlive.attributes.at("name"), parameterName(index));
    EXPECT_EQ(kdenlive.attributes.at("type"), "animated") << "keyframable in Kdenlive 22.12";
    EXPECT_EQ(kdenlive.number("min"), module.minimum);
    EXPECT_EQ(kdenlive.number("max"), module.maximum);
    // A new effect hands MLT the default as written, and shows it.
    EXPECT_EQ(pluginSetting(kdenlive.attributes.at("default"), index), module.defaultValue);
    EXPECT_EQ(kdenlive.shown(kdenlive.number("default")), module.defaultValue);
    // The value a slider at each integer saves gives the plug-in that integer,
    // and shows it again when the project is opened.
    for (int32_t shown = module.minimum; shown <= module.maximum; ++shown) {
      const std::string sent = mltNumber(kdenlive.mltValue(shown));
      ASSERT_EQ(pluginSetting(sent, index), shown) << "the slider at " << shown << " sends " << sent;
      ASSERT_EQ(kdenlive.shown(std::strtod(sent.c_str(), nullptr)), shown)
          << "the slider at " << shown << " saves " << sent;
    }
  }
}

// Shotcut's panel (ui.qml) writes each slider's value as value / maximum,
// the inverse of the plug-in's mapping.
const char kShotcutPosition[] = "return value / scales[index];";
double shotcutPosition(const runner::Slider& slider, double value) { return value / slider.maximum; }

TEST(EditorsTest, ShotcutShowsTheModulesSlidersValueByValue) {
  const std::string meta = editorText(kShotcutMetadata);
  EXPECT_NE(meta.find("mlt_service: \"frei0r.korvex\""), std::string::npos);
  EXPECT_NE(meta.find("qml: \"ui.qml\""), std::string::npos);
  EXPECT_NE(meta.find("simpleProperties: ['0', '1', '2']"), std::string::npos)
      << "keyframes for every slider";
  const std::regex keyframed("property: '([0-9])'\\s+isCurve: true\\s+minimum: 0\\s+maximum: 1");
  std::vector<std::string> properties;
  for (std::sregex_iterator p(meta.begin(), meta.end(), keyframed), end; p != end; ++p)
    properties.push_back((*p)[1]);
  EXPECT_EQ(properties, (std::vector<std::string>{"0", "1", "2"}));

  const std::string ui = editorText(kShotcutPanel);
  std::vector<double> minimums, maximums, defaults;
  for (const runner::Slider& slider : moduleSliders()) {
    minimums.push_back(slider.minimum);
    maximums.push_back(slider.maximum);
    defaults.push_back(slider.defaultValue);
  }
  EXPECT_EQ(qmlList(ui, "minimums"), minimums);
  EXPECT_EQ(qmlList(ui, "maximums"), maximums);
  EXPECT_EQ(qmlList(ui, "defaults"), defaults);
  EXPECT_NE(ui.find("property var scales: frei0r ? maximums : [1, 1, 1]"), std::string::npos)
      << "the plug-in's positions are value / maximum";
  EXPECT_NE(ui.find(kShotcutPosition), std::string::npos) << "the panel's positions are not value / scale";

  for (size_t i = 0; i < moduleSliders().size(); ++i) {
    const runner::Slider& module = moduleSliders()[i];
    for (int32_t value = module.minimum; value <= module.maximum; ++value) {
      const std::string sent = mltNumber(shotcutPosition(module, value));
      ASSERT_EQ(pluginSetting(sent, static_cast<int>(i)), value)
          << "parameter " << i << ": the slider at " << value << " sends " << sent;
    }
  }
}

// The names, meanings and units each editor shows are the sliders' own, in
// the table's order; the files carry the project's licence.
TEST(EditorsTest, EditorsNameTheSlidersAsTheModuleDoes) {
  std::vector<std::string> options, names, comments, suffixes, spacedSuffixes;
  for (const SliderDescriptor& slider : kSliders) {
    options.push_back(slider.option);
    names.push_back(slider.name);
    std::string comment = std::string(slider.meaning) + ", " + slider.unit;
    comment[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(comment[0])));
    comments.push_back(comment);
    suffixes.push_back(slider.suffix);
    spacedSuffixes.push_back(*slider.suffix ? std::string(" ") + slider.suffix : "");
  }
  std::vector<std::string> kdenliveNames, kdenliveSuffixes;
  for (const KdenliveSlider& slider : kdenliveSliders()) {
    kdenliveNames.push_back(slider.attributes.at("name"));
    kdenliveSuffixes.push_back(slider.attributes.count("suffix") ? slider.attributes.at("suffix") : "");
  }
  const std::string kdenlive = editorText(kKdenliveDescription);
  EXPECT_EQ(kdenliveNames, options);
  EXPECT_EQ(kdenliveSuffixes, suffixes);
  std::vector<std::string> shown = elementTexts(kdenlive, "name");
  ASSERT_FALSE(shown.empty());
  shown.erase(shown.begin());  // the effect's own
  EXPECT_EQ(shown, names);
  EXPECT_EQ(elementTexts(kdenlive, "comment"), comments);

  EXPECT_EQ(matches(editorText(kShotcutMetadata), "name: qsTr\\('([^']*)'\\)\\s+property:"), names);
  const std::string ui = editorText(kShotcutPanel);
  EXPECT_EQ(matches(ui, "text: qsTr\\('([^']*)'\\)\\s+Layout.alignment: Qt.AlignRight"),
            (std::vector<std::string>{"Preset", names[0], names[1], names[2]}));
  EXPECT_EQ(matches(ui, "id: (\\w+)Slider\\b"), options);
  EXPECT_EQ(matches(ui, "suffix: '([^']*)'"), spacedSuffixes);

  // Neither format has a field for the licence: each file says it in a comment.
  for (const char* file : {kKdenliveDescription, kShotcutMetadata, kShotcutPanel})
    EXPECT_NE(editorText(file).find("SPDX-License-Identifier: MIT"), std::string::npos) << file;
}

#ifdef KORVEX_EDITORS_MLT_DIR
// Where both plug-ins are installed, the native filter's descriptions hide
// the frei0r plug-in's entry, as each editor reads them: Kdenlive takes the
// last description of an id, reading its effects folder in name order, and
// lists no hidden effect, but opens it in a project; Shotcut hides a filter
// description whose isHidden is set.
TEST(EditorsTest, TheNativeFiltersDescriptionsHideThePluginsEntry) {
  const std::string native = textOf(std::string(KORVEX_EDITORS_MLT_DIR) + "/kdenlive/korvex.xml");
  const std::vector<Attributes> effects = elements(native, "effect");
  ASSERT_EQ(effects.size(), 2u);
  EXPECT_EQ(effects[0].at("id"), "korvex");
  EXPECT_EQ(effects[0].count("type"), 0u) << "the native filter is listed";
  EXPECT_EQ(effects[1].at("tag"), "frei0r.korvex");
  EXPECT_EQ(effects[1].at("id"), "frei0r.korvex");
  EXPECT_EQ(effects[1].at("type"), "hidden");
  // The hidden description opens old projects exactly as the plug-in's own.
  std::vector<Attributes> nativeParameters = elements(native, "parameter");
  ASSERT_EQ(nativeParameters.size(), 2 * moduleSliders().size());
  nativeParameters.erase(nativeParameters.begin(), nativeParameters.begin() + moduleSliders().size());
  EXPECT_EQ(nativeParameters, elements(editorText(kKdenliveDescription), "parameter"));
  EXPECT_LT(std::string("frei0r_korvex.xml"), std::string("korvex.xml"))
      << "Kdenlive reads the native file last";

  const std::string meta = editorText(kShotcutMetadata);
  EXPECT_NE(meta.find("url: Qt.resolvedUrl('../korvex/meta_korvex.qml')"), std::string::npos);
  EXPECT_NE(meta.find("Component.onCompleted: isHidden = nativeFilter.exists()"), std::string::npos);
  EXPECT_TRUE(
      tool_testing::fileExists(std::string(KORVEX_EDITORS_MLT_DIR) + "/shotcut/korvex/meta_korvex.qml"));
  EXPECT_EQ(textOf(std::string(KORVEX_EDITORS_MLT_DIR) + "/shotcut/korvex/meta_korvex.qml").find("isHidden"),
            std::string::npos)
      << "the native filter is listed";
  EXPECT_EQ(textOf(std::string(KORVEX_EDITORS_MLT_DIR) + "/shotcut/korvex/ui.qml"), editorText(kShotcutPanel))
      << "one panel for both services";
}
#endif

// The settings a project gives the effect, and the tool's options for them.
struct Setting {
  int32_t amount;
  int32_t range;
  int32_t threshold;
  std::vector<std::string> toolOptions() const {
    return {"--amount",    std::to_string(amount),   "--range", std::to_string(range),
            "--threshold", std::to_string(threshold)};
  }
  int32_t at(int index) const { return index == 0 ? amount : index == 1 ? range : threshold; }
};

// Every slider at its minimum, at its default and at its maximum.
const Setting kSettings[] = {
    {kSliders[kAmount].minimum, kSliders[kRange].minimum, kSliders[kThreshold].minimum},
    {kSliders[kAmount].defaultValue, kSliders[kRange].defaultValue, kSliders[kThreshold].defaultValue},
    {kSliders[kAmount].maximum, kSliders[kRange].maximum, kSliders[kThreshold].maximum}};

// The projects were saved by Kdenlive 22.12 and Shotcut 22.12 (Debian 12)
// themselves, with korvex on a 640x360 clip of 50 frames; the effect's values
// and Kdenlive's project folder are placeholders (@VALUE0@, @ROOT@).
constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kFrames = 3;  // rendered of the clip's 50

std::string replaced(std::string text, const std::map<std::string, std::string>& values) {
  for (const auto& [key, value] : values)
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
      text.replace(at, key.size(), value);
  return text;
}

// What an editor saved, and how it writes a slider's value into its project.
struct Editor {
  const char* name;
  const char* project;
  std::string (*value)(int index, int32_t shown);
};

std::string kdenliveValue(int index, int32_t shown) {
  return mltNumber(kdenliveSliders()[index].mltValue(shown));
}
std::string shotcutValue(int index, int32_t shown) {
  return mltNumber(shotcutPosition(moduleSliders()[index], shown));
}

// melt renders the first frames to RGBA PNG with no conversion after the
// filters, every frame in turn (real_time=0: a render that falls behind drops
// none); the plug-in comes from the build, through FREI0R_PATH. Without a
// display melt leaves out Kdenlive's compositing of the track over its black
// background (qtblend), which changes no pixel of an opaque clip (as under
// Xvfb with it).
::testing::AssertionResult renderWithMelt(const ScratchDirectory& scratch, const std::string& project,
                                          const std::string& stem, const std::string& extension) {
  const std::string file = stem + extension;
  tool_testing::writeFile(scratch.file(file), tool_testing::Bytes(project.begin(), project.end()));
  const std::string plugin = KORVEX_FREI0R_PLUGIN;
  return succeeded(tool_testing::runShell("FREI0R_PATH='" + plugin.substr(0, plugin.rfind('/')) + "' HOME='" +
                                              scratch.path() + "' melt -silent " + file + " out=" +
                                              std::to_string(kFrames - 1) + " -consumer avformat:" + stem +
                                              "_%02d.png vcodec=png pix_fmt=rgba mlt_image_format=rgba "
                                              "real_time=0 </dev/null",
                                          scratch.path()),
                   "melt " + file);
}

TEST(EditorsTest, ProjectsFromKdenliveAndShotcutRenderAsTheTool) {
  const Editor editors[] = {{"kdenlive", "tests/frei0r/editors/kdenlive-22.12.kdenlive", kdenliveValue},
                            {"shotcut", "tests/frei0r/editors/shotcut-22.12.mlt", shotcutValue}};
  ScratchDirectory scratch;
  ASSERT_TRUE(succeeded(tool_testing::runShell("ffmpeg -nostdin -v error -f lavfi -i 'testsrc2=size=" +
                                                   std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                                                   ":rate=25,format=bgra' -frames:v 50 -c:v ffv1 clip.mkv",
                                               scratch.path()),
                        "ffmpeg making the clip"));
  const std::regex effect("<filter id=\"filter0\"[^]*?</filter>");
  for (const Editor& editor : editors) {
    SCOPED_TRACE(editor.name);
    const std::string saved = replaced(sourceText(editor.project), {{"@ROOT@", scratch.path()}});
    const std::string extension = std::string(editor.project).substr(std::string(editor.project).rfind('.'));
    const std::string plainStem = std::string(editor.name) + "_plain";
    const std::string withoutEffect = std::regex_replace(saved, effect, "");
    ASSERT_NE(withoutEffect, saved) << "no korvex in " << editor.project;
    ASSERT_TRUE(renderWithMelt(scratch, withoutEffect, plainStem, extension));
    for (const Setting& setting : kSettings) {
      const std::string stem = std::string(editor.name) + "_" + std::to_string(setting.amount) + "_" +
                               std::to_string(setting.range) + "_" + std::to_string(setting.threshold);
      SCOPED_TRACE(stem);
      std::map<std::string, std::string> values;
      for (int i = 0; i < 3; ++i) values["@VALUE" + std::to_string(i) + "@"] = editor.value(i, setting.at(i));
      ASSERT_TRUE(renderWithMelt(scratch, replaced(saved, values), stem, extension));
      for (int f = 1; f <= kFrames; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        const std::string byTool = frameName(stem + "_tool", f);
        ASSERT_TRUE(sharpenWithTool(scratch, setting.toolOptions(), frameName(plainStem, f), byTool));
        RgbaPicture plain, expected, rendered;
        ASSERT_TRUE(readPicture(scratch.file(frameName(plainStem, f)), plain));
        ASSERT_EQ(plain.width, kWidth);
        ASSERT_EQ(plain.height, kHeight);
        ASSERT_TRUE(readPicture(scratch.file(byTool), expected));
        ASSERT_TRUE(readPicture(scratch.file(frameName(stem, f)), rendered));
        EXPECT_TRUE(samePicture(expected, rendered));
        EXPECT_NE(plain.pixels, rendered.pixels) << "nothing sharpened";
      }
      EXPECT_FALSE(tool_testing::fileExists(scratch.file(frameName(stem, kFrames + 1))))
          << "more frames than asked";
    }
  }
}

}  // namespace
}  // namespace korvex::frei0r_testing
