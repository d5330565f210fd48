// libFuzzer entry: PNG pictures through libpng, the filter and back.
#include "fuzz/fuzz_cases.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  korvex::fuzz::sharpenPngBytes(data, size);
  return 0;
}
