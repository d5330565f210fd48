// Writes one of the description files of a plug-in from its template, so
// that the sliders they show are the module's own:
//   editor_files TEMPLATE OUTPUT [frei0r|mlt]
// frei0r (the default) describes the frei0r plug-in, frei0r.korvex, whose
// parameters are positions from 0 to 1; mlt the native MLT filter korvex,
// whose properties are the sliders' own values.
// In the template, a block @{...@} is written once for each slider, in the
// table's order, with the slider's facts in place of the fields below; the
// text between @| and @} of a block separates one slider's copy from the next.
// A block @(...@) is written once for each service the file describes: the
// frei0r plug-in's file describes it alone; the native filter's describes the
// native filter and then the plug-in as hidden (@HIDDEN@), so that an editor
// that has both lists the native one only and still opens projects that hold
// the plug-in. Text between @[frei0r and @] is written for the plug-in's file
// only, between @[mlt and @] for the native filter's only.
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/sliders.h"

namespace {

using korvex::kSliders;

std::string numberText(double value) {
  char text[32];
  // As MLT writes a number it was given: what the plug-in reads back.
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

enum class Service { kFrei0r, kMlt };

std::map<std::string, std::string> fieldsOf(int index, Service service) {
  const korvex::SliderDescriptor& slider = kSliders[index];
  const bool frei0r = service == Service::kFrei0r;
  std::string comment = std::string(slider.meaning) + ", " + slider.unit;
  comment[0] = static_cast<char>(comment[0] - 'a' + 'A');
  const std::string suffix = slider.suffix;
  return {
      {"@INDEX@", std::to_string(index)},
      {"@OPTION@", slider.option},
      {"@NAME@", slider.name},
      {"@COMMENT@", comment},  // the meaning as a sentence, with the unit
      {"@SUFFIX@", suffix},
      {"@SPACED_SUFFIX@", suffix.empty() ? "" : " " + suffix},
      {"@MIN@", std::to_string(slider.minimum)},
      {"@MAX@", std::to_string(slider.maximum)},
      {"@DEFAULT@", std::to_string(slider.defaultValue)},
      // The plug-in's parameter that gives the default: its value over the maximum.
      {"@POSITION@", numberText(static_cast<double>(slider.defaultValue) / slider.maximum)},
      // A slider's property in the service: its name in Shotcut, its default
      // and bounds, and what its value is multiplied by to give the slider's.
      {"@PROPERTY@", frei0r ? std::to_string(index) : slider.option},
      {"@PROPERTY_MIN@", frei0r ? "0" : std::to_string(slider.minimum)},
      {"@PROPERTY_MAX@", frei0r ? "1" : std::to_string(slider.maximum)},
      {"@PROPERTY_DEFAULT@", frei0r ? numberText(static_cast<double>(slider.defaultValue) / slider.maximum)
                                    : std::to_string(slider.defaultValue)},
      {"@SCALE@", frei0r ? std::to_string(slider.maximum) : "1"},
  };
}

bool fillFields(std::string text, int index, Service service, std::string& filled) {
  for (const auto& [field, value] : fieldsOf(index, service)) {
    // The facts go into XML attributes and QML strings unquoted.
    if (value.find_first_of("&<>\"'\\") != std::string::npos) {
      std::fprintf(stderr, "editor_files: %s of slider %d holds a character to quote: %s\n", field.c_str(),
                   index, value.c_str());
      return false;
    }
    for (size_t at = text.find(field); at != std::string::npos; at = text.find(field, at + value.size()))
      text.replace(at, field.size(), value);
  }
  if (text.find('@') != std::string::npos) {
    std::fprintf(stderr, "editor_files: an unknown field in: %s\n", text.c_str());
    return false;
  }
  filled = text;
  return true;
}

std::string replaced(std::string text, const std::string& field, const std::string& value) {
  for (size_t at = text.find(field); at != std::string::npos; at = text.find(field, at + value.size()))
    text.replace(at, field.size(), value);
  return text;
}

// The fields outside the slider blocks: the service's name, and whether an
// editor hides its entry.
std::string withService(const std::string& text, Service service, bool hidden) {
  return replaced(replaced(text, "@SERVICE@", service == Service::kFrei0r ? "frei0r.korvex" : "korvex"),
                  "@HIDDEN@", hidden ? " type=\"hidden\"" : "");
}

// The text of the sections for this file's service, without their markers.
bool keepSections(const std::string& text, Service service, std::string& kept) {
  size_t at = 0;
  for (size_t open = text.find("@["); open != std::string::npos; open = text.find("@[", at)) {
    const size_t close = text.find("@]", open);
    const size_t end = text.find_first_of(" \n", open);
    if (close == std::string::npos || end == std::string::npos || end > close) {
      std::fprintf(stderr, "editor_files: a section @[ is not closed by @]\n");
      return false;
    }
    const std::string name = text.substr(open + 2, end - open - 2);
    if (name != "frei0r" && name != "mlt") {
      std::fprintf(stderr, "editor_files: a section for an unknown service: %s\n", name.c_str());
      return false;
    }
    kept += text.substr(at, open - at);
    if ((name == "frei0r") == (service == Service::kFrei0r)) kept += text.substr(end + 1, close - end - 1);
    at = close + 2;
  }
  kept += text.substr(at);
  return true;
}

bool expandSliders(const std::string& text, Service service, bool hidden, std::string& output) {
  const std::string source = withService(text, service, hidden);
  size_t at = 0;
  for (size_t open = source.find("@{"); open != std::string::npos; open = source.find("@{", at)) {
    const size_t close = source.find("@}", open);
    if (close == std::string::npos) {
      std::fprintf(stderr, "editor_files: a block @{ is not closed by @}\n");
      return false;
    }
    output += source.substr(at, open - at);
    const std::string block = source.substr(open + 2, close - open - 2);
    const size_t comma = block.find("@|");
    const std::string body = block.substr(0, comma);
    const std::string separator = comma == std::string::npos ? "" : block.substr(comma + 2);
    for (int i = 0; i < kSliderCount; ++i) {
      std::string filled;
      if (!fillFields(body, i, service, filled)) return false;
      output += (i == 0 ? "" : separator) + filled;
    }
    at = close + 2;
  }
  output += source.substr(at);
  return true;
}

bool expand(const std::string& text, Service service, std::string& output) {
  std::string source;
  if (!keepSections(text, service, source)) return false;
  struct Described {
    Service service;
    bool hidden;
  };
  std::vector<Described> described{{service, false}};
  if (service == Service::kMlt) described.push_back({Service::kFrei0r, true});
  size_t at = 0;
  for (size_t open = source.find("@("); open != std::string::npos; open = source.find("@(", at)) {
    const size_t close = source.find("@)", open);
    if (close == std::string::npos) {
      std::fprintf(stderr, "editor_files: a block @( is not closed by @)\n");
      return false;
    }
    if (!expandSliders(source.substr(at, open - at), service, false, output)) return false;
    for (const Described& one : described)
      if (!expandSliders(source.substr(open + 2, close - open - 2), one.service, one.hidden, output))
        return false;
    at = close + 2;
  }
  return expandSliders(source.substr(at), service, false, output);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string flavour = argc == 4 ? argv[3] : "frei0r";
  if ((argc != 3 && argc != 4) || (flavour != "frei0r" && flavour != "mlt")) {
    std::fprintf(stderr, "usage: editor_files TEMPLATE OUTPUT [frei0r|mlt]\n");
    return 2;
  }
  const Service service = flavour == "mlt" ? Service::kMlt : Service::kFrei0r;
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream source;
  source << in.rdbuf();
  if (!in) {
    std::fprintf(stderr, "editor_files: cannot read %s\n", argv[1]);
    return 1;
  }
  std::string output;
  if (!expand(source.str(), service, output)) return 1;
  if (output.find('@') != std::string::npos) {
    std::fprintf(stderr, "editor_files: %s: a field outside a block @{...@}\n", argv[1]);
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << output;
  out.close();
  if (!out) {
    std::fprintf(stderr, "editor_files: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
