#include "in_place/module_description.h"

#include "runner/shift_jis.h"

namespace korvex::in_place {
namespace {

Description describe() {
  Description description;
  std::string error;
  const auto reader = runner::FilterHost::attach(&GetFilterTable, runner::HostOptions{}, error);
  if (!reader) {
    description.error = "the module cannot be used: " + error;
    return description;
  }
  description.usable = true;
  description.sliders = reader->sliders();
  description.name = runner::shiftJisToUtf8(reader->name());
  description.information = runner::shiftJisToUtf8(reader->information());
  return description;
}

}  // namespace

const Description& moduleDescription() {
  static const Description description = describe();
  return description;
}

}  // namespace korvex::in_place
