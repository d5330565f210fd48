#include "tests/tool/media_fixtures.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace korvex::tool_testing {
namespace {

constexpr int kModuleDepth = 12;

uint32_t maxSample(int depth) { return (uint32_t{1} << depth) - 1; }

int32_t toModule(uint32_t sample, int depth) {
  if (depth <= kModuleDepth) return std::min<int64_t>(int64_t{sample} << (kModuleDepth - depth), INT16_MAX);
  const int shift = depth - kModuleDepth;
  return static_cast<int32_t>((sample + (1u << (shift - 1))) >> shift);
}

uint32_t moved(uint32_t sample, int32_t delta, int depth) {
  if (delta == 0) return sample;
  const long change = std::lround(delta * std::ldexp(1.0, depth - kModuleDepth));
  return static_cast<uint32_t>(std::clamp<long>(static_cast<long>(sample) + change, 0, maxSample(depth)));
}

}  // namespace

Plane randomPlane(int32_t width, int32_t height, int depth, testing::SeededRandom& random) {
  Plane plane{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
  const uint32_t top = maxSample(depth);
  const int32_t flatBand = width / 3;
  const uint32_t flat = top / 2;
  constexpr int32_t kBlock = 5;
  std::vector<uint32_t> levels(static_cast<size_t>((width / kBlock + 1) * (height / kBlock + 1)));
  for (uint32_t& level : levels) {
    const int32_t pick = random.uniform(0, 9);
    level = pick == 0   ? 0
            : pick == 1 ? top
                        : static_cast<uint32_t>(random.uniform(0, static_cast<int32_t>(top)));
  }
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const size_t block = static_cast<size_t>(y / kBlock) * (width / kBlock + 1) + x / kBlock;
      plane.at(x, y) = x < flatBand ? flat : levels[block];
    }
  return plane;
}

Plane noisePlane(int32_t width, int32_t height, int depth, testing::SeededRandom& random) {
  Plane plane{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
  for (uint32_t& s : plane.samples)
    s = static_cast<uint32_t>(random.uniform(0, static_cast<int32_t>(maxSample(depth))));
  return plane;
}

std::vector<Plane> randomY4mFrame(int32_t width, int32_t height, const Y4mPlanes& layout,
                                  testing::SeededRandom& random) {
  std::vector<Plane> planes = {randomPlane(width, height, layout.depth, random)};
  if (layout.chromaShiftX >= 0) {
    const int32_t chromaWidth = (width + (1 << layout.chromaShiftX) - 1) >> layout.chromaShiftX;
    const int32_t chromaHeight = (height + (1 << layout.chromaShiftY) - 1) >> layout.chromaShiftY;
    planes.push_back(noisePlane(chromaWidth, chromaHeight, layout.depth, random));
    planes.push_back(noisePlane(chromaWidth, chromaHeight, layout.depth, random));
  }
  if (layout.alpha) planes.push_back(noisePlane(width, height, layout.depth, random));
  return planes;
}

Plane expectedLuma(const Plane& input, int depth, const reference::Settings& settings) {
  reference::LumaImage module{input.width, input.height, {}};
  for (uint32_t s : input.samples) module.luma.push_back(static_cast<int16_t>(toModule(s, depth)));
  const reference::LumaImage sharpened = reference::sharpen(module, settings);
  Plane out = input;
  for (size_t i = 0; i < out.samples.size(); ++i)
    out.samples[i] = moved(input.samples[i], sharpened.luma[i] - module.luma[i], depth);
  return out;
}

std::vector<Plane> expectedRgb(const std::vector<Plane>& rgb, int depth,
                               const reference::Settings& settings) {
  reference::LumaImage module{rgb[0].width, rgb[0].height, {}};
  const int shift = 15 + depth - kModuleDepth;
  for (size_t i = 0; i < rgb[0].samples.size(); ++i) {
    const uint64_t weighted =
        9798ull * rgb[0].samples[i] + 19235ull * rgb[1].samples[i] + 3735ull * rgb[2].samples[i];
    module.luma.push_back(static_cast<int16_t>((weighted + (1ull << (shift - 1))) >> shift));
  }
  const reference::LumaImage sharpened = reference::sharpen(module, settings);
  std::vector<Plane> out = rgb;
  for (int c = 0; c < 3; ++c)
    for (size_t i = 0; i < rgb[c].samples.size(); ++i)
      out[c].samples[i] = moved(rgb[c].samples[i], sharpened.luma[i] - module.luma[i], depth);
  return out;
}

::testing::AssertionResult samePlane(const Plane& expected, const Plane& actual) {
  if (expected.width != actual.width || expected.height != actual.height ||
      actual.samples.size() != expected.samples.size())
    return ::testing::AssertionFailure() << "size " << actual.width << "x" << actual.height << ", expected "
                                         << expected.width << "x" << expected.height;
  for (int32_t y = 0; y < expected.height; ++y)
    for (int32_t x = 0; x < expected.width; ++x)
      if (expected.at(x, y) != actual.at(x, y))
        return ::testing::AssertionFailure() << "first difference at (" << x << ", " << y << "): expected "
                                             << expected.at(x, y) << ", actual " << actual.at(x, y);
  return ::testing::AssertionSuccess();
}

Bytes encodeY4m(const Y4mClip& clip) {
  Bytes bytes(clip.header.begin(), clip.header.end());
  bytes.push_back('\n');
  for (size_t f = 0; f < clip.frames.size(); ++f) {
    bytes.insert(bytes.end(), clip.frameHeaders[f].begin(), clip.frameHeaders[f].end());
    bytes.push_back('\n');
    for (const Plane& plane : clip.frames[f])
      for (uint32_t s : plane.samples) {
        bytes.push_back(static_cast<uint8_t>(s));
        if (clip.depth > 8) bytes.push_back(static_cast<uint8_t>(s >> 8));
      }
  }
  return bytes;
}

Y4mClip decodeY4m(const Bytes& bytes, const Y4mClip& like) {
  Y4mClip clip;
  clip.depth = like.depth;
  size_t at = 0;
  auto line = [&]() {
    const auto end = std::find(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end(), '\n');
    if (end == bytes.end()) throw std::runtime_error("a header line without its newline");
    std::string text(bytes.begin() + static_cast<std::ptrdiff_t>(at), end);
    at = static_cast<size_t>(end - bytes.begin()) + 1;
    return text;
  };
  clip.header = line();
  const size_t width = like.depth > 8 ? 2 : 1;
  while (at < bytes.size()) {
    clip.frameHeaders.push_back(line());
    const size_t record = clip.frameHeaders.back().find(" Xkorvex=");
    if (clip.frames.empty() && record != std::string::npos) {
      clip.record = clip.frameHeaders.back().substr(record + std::strlen(" Xkorvex="));
      clip.frameHeaders.back().erase(record);
    }
    std::vector<Plane> planes;
    for (const Plane& shape : like.frames.at(0)) {
      Plane plane{shape.width, shape.height, {}};
      const size_t count = shape.samples.size();
      if (at + count * width > bytes.size()) throw std::runtime_error("a frame cut short");
      for (size_t i = 0; i < count; ++i, at += width)
        plane.samples.push_back(width == 2 ? bytes[at] | bytes[at + 1] << 8 : bytes[at]);
      planes.push_back(std::move(plane));
    }
    clip.frames.push_back(std::move(planes));
  }
  return clip;
}

namespace {

struct PngMemory {
  Bytes* out = nullptr;
  const Bytes* in = nullptr;
  size_t position = 0;
};

void onPngError(png_structp png, png_const_charp) { longjmp(png_jmpbuf(png), 1); }

void writeToMemory(png_structp png, png_bytep data, size_t size) {
  auto* memory = static_cast<PngMemory*>(png_get_io_ptr(png));
  memory->out->insert(memory->out->end(), data, data + size);
}

void readFromMemory(png_structp png, png_bytep data, size_t size) {
  auto* memory = static_cast<PngMemory*>(png_get_io_ptr(png));
  if (memory->position + size > memory->in->size()) png_error(png, "end of data");
  std::copy_n(memory->in->begin() + static_cast<std::ptrdiff_t>(memory->position), size, data);
  memory->position += size;
}

// Samples in PNG's own byte order, big-endian, with no libpng transform.
std::vector<uint8_t> packRows(const PngPicture& picture) {
  const size_t channels = picture.channels.size();
  std::vector<uint8_t> rows;
  for (int32_t y = 0; y < picture.height; ++y)
    for (int32_t x = 0; x < picture.width; ++x)
      for (size_t c = 0; c < channels; ++c) {
        const uint32_t s = picture.channels[c].at(x, y);
        if (picture.depth == 16) rows.push_back(static_cast<uint8_t>(s >> 8));
        rows.push_back(static_cast<uint8_t>(s));
      }
  return rows;
}

bool writePngRows(PngMemory& memory, png_uint_32 width, png_uint_32 height, int depth, int colourType,
                  bool interlaced, const PngPicture* extras, png_bytepp rows, const png_color* palette,
                  int paletteSize) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onPngError, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &memory, writeToMemory, nullptr);
  png_set_IHDR(png, info, width, height, depth, colourType,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (palette != nullptr) png_set_PLTE(png, info, palette, paletteSize);
  png_text text{};
  if (extras != nullptr && !extras->gamma.empty()) png_set_gAMA_fixed(png, info, std::stoi(extras->gamma));
  if (extras != nullptr && !extras->comment.empty()) {
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = const_cast<char*>("Comment");
    text.text = const_cast<char*>(extras->comment.c_str());
    png_set_text(png, info, &text, 1);
  }
  png_write_info(png, info);
  if (interlaced) png_set_interlace_handling(png);
  png_write_image(png, rows);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

std::vector<png_bytep> rowsOf(std::vector<uint8_t>& data, int32_t height) {
  std::vector<png_bytep> rows;
  const size_t rowBytes = height > 0 ? data.size() / static_cast<size_t>(height) : 0;
  for (int32_t y = 0; y < height; ++y) rows.push_back(data.data() + static_cast<size_t>(y) * rowBytes);
  return rows;
}

struct PngHeaderRead {
  png_uint_32 width = 0, height = 0;
  int depth = 0, colourType = 0, interlace = 0;
  png_fixed_point gamma = 0;
  bool hasGamma = false;
  std::string comment;
};

bool readPngRows(PngMemory& memory, PngHeaderRead& header, std::vector<uint8_t>& data) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onPngError, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &memory, readFromMemory);
  png_read_info(png, info);
  png_get_IHDR(png, info, &header.width, &header.height, &header.depth, &header.colourType, &header.interlace,
               nullptr, nullptr);
  header.hasGamma = png_get_gAMA_fixed(png, info, &header.gamma) != 0;
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  data.assign(png_get_rowbytes(png, info) * header.height, 0);
  std::vector<png_bytep> rows = rowsOf(data, static_cast<int32_t>(header.height));
  png_read_image(png, rows.data());
  png_read_end(png, info);
  png_textp text;
  int count = 0;
  if (png_get_text(png, info, &text, &count) > 0 && std::string(text[0].key) == "Comment")
    header.comment = text[0].text;
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

Bytes encodePng(const PngPicture& picture) {
  static constexpr int kColourTypes[] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA,
                                         PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA};
  std::vector<uint8_t> data = packRows(picture);
  std::vector<png_bytep> rows = rowsOf(data, picture.height);
  Bytes bytes;
  PngMemory memory{&bytes};
  if (!writePngRows(memory, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height),
                    picture.depth, kColourTypes[picture.channels.size()], picture.interlaced, &picture,
                    rows.data(), nullptr, 0))
    throw std::runtime_error("the test's PNG writer failed");
  return bytes;
}

PngPicture decodePng(const Bytes& bytes) {
  PngMemory memory{nullptr, &bytes};
  PngHeaderRead header;
  std::vector<uint8_t> data;
  if (!readPngRows(memory, header, data)) throw std::runtime_error("the test's PNG reader failed");
  static constexpr int kChannels[] = {1, 0, 3, 1, 2, 0, 4};
  PngPicture picture;
  picture.width = static_cast<int32_t>(header.width);
  picture.height = static_cast<int32_t>(header.height);
  picture.depth = header.depth;
  picture.interlaced = header.interlace != PNG_INTERLACE_NONE;
  if (header.hasGamma) picture.gamma = std::to_string(header.gamma);
  picture.comment = header.comment;
  const int channels = kChannels[header.colourType];
  picture.channels.assign(channels, Plane{picture.width, picture.height, {}});
  const size_t bytesPerSample = header.depth == 16 ? 2 : 1;
  for (size_t i = 0; i < data.size(); i += bytesPerSample) {
    const uint32_t s = bytesPerSample == 2 ? data[i] << 8 | data[i + 1] : data[i];
    picture.channels[(i / bytesPerSample) % channels].samples.push_back(s);
  }
  return picture;
}

namespace {

uint32_t bigEndian32(const uint8_t* p) { return uint32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

void appendBigEndian32(Bytes& bytes, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
}

uint32_t chunkCrc(const std::string& type, const Bytes& data) {
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type.data()), 4);
  // zlib takes a null buffer as a request for the initial value.
  if (data.empty()) return static_cast<uint32_t>(crc);
  return static_cast<uint32_t>(crc32(crc, data.data(), static_cast<uInt>(data.size())));
}

}  // namespace

std::vector<PngChunk> pngChunks(const Bytes& png) {
  std::vector<PngChunk> chunks;
  size_t at = 8;
  while (at + 12 <= png.size()) {
    const uint32_t length = bigEndian32(&png[at]);
    if (at + 12 + length > png.size()) throw std::runtime_error("a PNG chunk runs past the end");
    PngChunk chunk;
    chunk.type.assign(reinterpret_cast<const char*>(&png[at + 4]), 4);
    chunk.data.assign(png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                      png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
    chunks.push_back(chunk);
    at += 12 + length;
  }
  return chunks;
}

Bytes withPngChunk(const Bytes& png, const std::string& type, const Bytes& data, bool afterData,
                   bool damaged) {
  Bytes bytes(png.begin(), png.begin() + 8);
  bool inserted = false;
  for (const PngChunk& chunk : pngChunks(png)) {
    if (!inserted && chunk.type == (afterData ? "IEND" : "IDAT")) {
      appendBigEndian32(bytes, static_cast<uint32_t>(data.size()));
      bytes.insert(bytes.end(), type.begin(), type.end());
      bytes.insert(bytes.end(), data.begin(), data.end());
      appendBigEndian32(bytes, chunkCrc(type, data) ^ (damaged ? 0x00010000u : 0u));
      inserted = true;
    }
    appendBigEndian32(bytes, static_cast<uint32_t>(chunk.data.size()));
    bytes.insert(bytes.end(), chunk.type.begin(), chunk.type.end());
    bytes.insert(bytes.end(), chunk.data.begin(), chunk.data.end());
    appendBigEndian32(bytes, chunkCrc(chunk.type, chunk.data));
  }
  return bytes;
}

Bytes colourKeyChunk(const std::vector<uint32_t>& key) {
  Bytes data;
  for (uint32_t value : key) {
    data.push_back(static_cast<uint8_t>(value >> 8));
    data.push_back(static_cast<uint8_t>(value));
  }
  return data;
}

Bytes encodePalettePng(int32_t width, int32_t height) {
  const png_color palette[2] = {{0, 0, 0}, {255, 255, 255}};
  std::vector<uint8_t> data(static_cast<size_t>(width) * height, 1);
  std::vector<png_bytep> rows = rowsOf(data, height);
  Bytes bytes;
  PngMemory memory{&bytes};
  writePngRows(memory, width, height, 8, PNG_COLOR_TYPE_PALETTE, false, nullptr, rows.data(), palette, 2);
  return bytes;
}

Bytes encodeOneBitGrayPng(int32_t width, int32_t height) {
  std::vector<uint8_t> data(static_cast<size_t>((width + 7) / 8) * height, 0xA5);
  std::vector<png_bytep> rows = rowsOf(data, height);
  Bytes bytes;
  PngMemory memory{&bytes};
  writePngRows(memory, width, height, 1, PNG_COLOR_TYPE_GRAY, false, nullptr, rows.data(), nullptr, 0);
  return bytes;
}

}  // namespace korvex::tool_testing
