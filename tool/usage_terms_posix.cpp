#include "tool/usage_terms.h"

namespace korvex::tool {

const UsageTerms& usageTerms() {
  static constexpr UsageTerms kTerms{
      "a character device such as /dev/null",
      "korvex.auf beside korvex, or ../lib/korvex/korvex.auf from it once installed",
  };
  return kTerms;
}

}  // namespace korvex::tool
