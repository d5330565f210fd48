#include "tool/usage_terms.h"

namespace korvex::tool {

// cmd.exe has no command that drops a file's first line and keeps its
// bytes; PowerShell copies every part after the first from past its header.
const UsageTerms& usageTerms() {
  static constexpr UsageTerms kTerms{
      "a device such as NUL",
      "korvex.auf beside korvex.exe",
      "\\",
      "korvex clips\\*.y4m photos\\*.png sharp\\",
      "PowerShell",
      "$o=[IO.File]::Create(\"$PWD\\all.y4m\"); $n=0; foreach($p in ls part-*.y4m){ $i=$p.OpenRead(); "
      "if($n++){ while($i.ReadByte() -notin 10,-1){} }; $i.CopyTo($o); $i.Close() }; $o.Close()",
  };
  return kTerms;
}

}  // namespace korvex::tool
