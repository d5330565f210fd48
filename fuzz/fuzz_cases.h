// What the fuzz targets run on each input, apart from libFuzzer so that the
// seed corpus and every kept crash can be replayed by a normal test. Each
// runs the tool's own path with the module linked in, and aborts when an
// input breaks a promise of the tool's, not only when a sanitizer objects.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvex::fuzz {

// A YUV4MPEG2 stream read, sharpened and written to memory: the header
// comes out as it went in, and a stream read without a fault comes out
// exactly as long as it went in.
void sharpenY4mBytes(const uint8_t* data, size_t size);

// A PNG read, sharpened and written to memory; what is written reads back
// as the same kind and size with the same samples.
void sharpenPngBytes(const uint8_t* data, size_t size);

}  // namespace korvex::fuzz
