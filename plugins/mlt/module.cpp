// The module's entry, as MLT's repository calls it when it scans its module
// folder: the filter service korvex, and its metadata YAML from MLT's data
// folder, which `melt -query filter=korvex` shows.
extern "C" {
#include <framework/mlt_factory.h>
#include <framework/mlt_properties.h>
#include <framework/mlt_repository.h>
}

#include <string>

#include "plugins/mlt/filter.h"

namespace {

constexpr const char* kService = "korvex";
// In MLT's data folder, in a folder named for the module.
constexpr const char* kMetadata = "korvex/filter_korvex.yml";

mlt_properties metadata(mlt_service_type, const char*, void* file) {
  const char* data = mlt_environment("MLT_DATA");
  if (data == nullptr) return nullptr;
  return mlt_properties_parse_yaml((std::string(data) + "/" + static_cast<const char*>(file)).c_str());
}

void* makeService(mlt_profile profile, mlt_service_type type, const char* id, const void* argument) {
  return korvex::mlt::makeFilter(profile, type, id, static_cast<const char*>(argument));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) MLT_REPOSITORY {
  MLT_REGISTER(mlt_service_filter_type, kService, makeService);
  MLT_REGISTER_METADATA(mlt_service_filter_type, kService, metadata, const_cast<char*>(kMetadata));
}
