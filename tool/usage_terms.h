// The words of the help that differ by system: the device that takes
// output to nowhere, and where the module is found by default
// (usage_terms_<system>.cpp).
#pragma once

namespace korvex::tool {

struct UsageTerms {
  const char* device;         // "a character device such as /dev/null"
  const char* defaultModule;  // where --module looks without a PATH
};

const UsageTerms& usageTerms();

}  // namespace korvex::tool
