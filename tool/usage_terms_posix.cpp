#include "tool/usage_terms.h"

namespace korvex::tool {

const UsageTerms& usageTerms() {
  static constexpr UsageTerms kTerms{
      "a character device such as /dev/null",
      "korvex.auf beside korvex, or ../lib/korvex/korvex.auf from it once installed",
      "/",
      "korvex clips/*.y4m photos/*.png sharp/",
      "sh",
      "{ head -n 1 part-0.y4m; tail -q -n +2 part-*.y4m; } >all.y4m",
  };
  return kTerms;
}

}  // namespace korvex::tool
