#include "tool/usage_terms.h"

namespace korvex::tool {

const UsageTerms& usageTerms() {
  static constexpr UsageTerms kTerms{
      "a device such as NUL",
      "korvex.auf beside korvex.exe",
  };
  return kTerms;
}

}  // namespace korvex::tool
