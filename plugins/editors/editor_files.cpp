// Writes one of the description files of a plug-in from its template, so
// that the sliders they show are the module's own:
//   editor_files TEMPLATE OUTPUT [frei0r|mlt]
// frei0r (the default) describes the frei0r plug-in, frei0r.korvex, whose
// parameters are positions from 0 to 1; mlt the native MLT filter korvex,
// whose properties are the sliders' own values.
// In the template, a block @{...@} is written once for each slider, in the
// table's order, with the slider's facts in place of the fields below; the
// text between @| and @} of a block separates one slider's copy from the next.
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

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

// The service's name, the one field outside the blocks.
std::string withService(std::string text, Service service) {
  const std::string field = "@SERVICE@";
  const std::string name = service == Service::kFrei0r ? "frei0r.korvex" : "korvex";
  for (size_t at = text.find(field); at != std::string::npos; at = text.find(field, at + name.size()))
    text.replace(at, field.size(), name);
  return text;
}

bool expand(const std::string& text, Service service, std::string& output) {
  const std::string source = withService(text, service);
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
