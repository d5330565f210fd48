// The words of the help that differ by system: the device that takes
// output to nowhere, where the module is found by default, the separator of
// folders, and the commands of the examples that a shell runs differently
// (usage_terms_<system>.cpp). Every command is one line, as a shell that
// does not continue a line after | takes it.
#pragma once

namespace korvex::tool {

struct UsageTerms {
  const char* device;         // "a character device such as /dev/null"
  const char* defaultModule;  // where --module looks without a PATH
  const char* separator;      // "/"
  const char* batchExample;   // many inputs, found by wildcards, into a folder
  const char* joinShell;      // the shell that joinParts is for: "sh", "PowerShell"
  const char* joinParts;      // --frames parts part-*.y4m joined into all.y4m
};

const UsageTerms& usageTerms();

}  // namespace korvex::tool
