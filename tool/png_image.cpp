#include "tool/png_image.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <exception>
#include <new>
#include <string>

#include "tool/content_digest.h"
#include "tool/tool_error.h"

namespace korvex::tool {

// The read picture's libpng structures, kept for their chunks.
class PngChunks {
 public:
  PngChunks() = default;
  ~PngChunks() { png_destroy_read_struct(&png, &info, nullptr); }
  PngChunks(const PngChunks&) = delete;
  PngChunks& operator=(const PngChunks&) = delete;

  png_structp png = nullptr;
  png_infop info = nullptr;
};

namespace {

// libpng reports errors by longjmp. Every function below that calls into
// libpng holds only trivially destructible locals between its setjmp and
// its return; messages are kept here until the C++ side throws them.
constexpr png_alloc_size_t kMaxChunkBytes = 4u << 20;
constexpr png_uint_32 kMaxKeptChunks = 64;
constexpr size_t kSignatureBytes = 8;
constexpr size_t kChunkHeaderBytes = 8;  // length and type
constexpr size_t kChunkCrcBytes = 4;

// Follows the chunks as their bytes pass to libpng, which allocates a whole
// text chunk at the length its header claims, whatever the file holds: a
// chunk other than image data may be at most kMaxChunkBytes long.
class ChunkWatch {
 public:
  // False, with the problem, when a chunk header among these bytes claims too much.
  bool see(const uint8_t* data, size_t size, std::string& problem) {
    const uint64_t start = position_, end = start + size;
    position_ = end;
    while (headerAt_ < end) {
      const uint64_t from = std::max(headerAt_, start);
      const uint64_t to = std::min<uint64_t>(headerAt_ + kChunkHeaderBytes, end);
      for (uint64_t p = from; p < to; ++p) header_[p - headerAt_] = data[p - start];
      if (to < headerAt_ + kChunkHeaderBytes) break;  // the rest comes with the next read
      const uint32_t length =
          static_cast<uint32_t>(header_[0]) << 24 | header_[1] << 16 | header_[2] << 8 | header_[3];
      const std::string type(reinterpret_cast<const char*>(header_ + 4), 4);
      if (type != "IDAT" && length > kMaxChunkBytes) {
        problem = "a " + type + " chunk of " + std::to_string(length) + " bytes is larger than the " +
                  std::to_string(kMaxChunkBytes) + " bytes allowed";
        return false;
      }
      headerAt_ += kChunkHeaderBytes + length + kChunkCrcBytes;
    }
    return true;
  }

 private:
  uint64_t position_ = 0;
  uint64_t headerAt_ = kSignatureBytes;
  uint8_t header_[kChunkHeaderBytes] = {};
};

struct PngSession {
  png_structp png = nullptr;
  png_infop info = nullptr;
  InputStream* in = nullptr;
  OutputStream* out = nullptr;
  std::string error;
  bool streamFailed = false;  // error is the stream's own message, naming the file
  std::exception_ptr thrown;  // what the output stream threw, to be thrown again
  ChunkWatch chunks;
  ContentDigest digest;  // of the bytes read
  std::vector<std::string> warnings;
};

[[noreturn]] void onError(png_structp png, png_const_charp message) {
  auto* session = static_cast<PngSession*>(png_get_error_ptr(png));
  if (session->error.empty()) session->error = message;
  longjmp(png_jmpbuf(png), 1);
}

// libpng warns, naming the chunk ("tEXt: CRC error"), when it drops a
// damaged ancillary chunk and reads on.
void onWarning(png_structp png, png_const_charp message) {
  auto* session = static_cast<PngSession*>(png_get_error_ptr(png));
  session->warnings.emplace_back(message);
}

bool isChunkName(const std::string& text) {
  if (text.size() < 4) return false;
  for (int i = 0; i < 4; ++i)
    if (!((text[i] >= 'a' && text[i] <= 'z') || (text[i] >= 'A' && text[i] <= 'Z'))) return false;
  return true;
}

void readBytes(png_structp png, png_bytep data, size_t size) {
  auto* session = static_cast<PngSession*>(png_get_io_ptr(png));
  size_t got = 0;
  bool failed = false;
  try {
    got = session->in->read(data, size);
  } catch (const ToolError& error) {
    session->error = error.what();
    session->streamFailed = failed = true;
  }
  if (failed) png_error(png, "read error");
  if (got < size) png_error(png, "the file ends too early");
  session->digest.add(data, size);
  // No std::string may live here across png_error's longjmp.
  if (!session->chunks.see(data, size, session->error)) png_error(png, "chunk too large");
}

void writeBytes(png_structp png, png_bytep data, size_t size) {
  auto* session = static_cast<PngSession*>(png_get_io_ptr(png));
  bool failed = false;
  try {
    session->out->write(data, size);
  } catch (const ToolError& error) {
    session->error = error.what();
    session->thrown = std::current_exception();
    session->streamFailed = failed = true;
  } catch (const std::bad_alloc&) {
    session->error = "out of memory";
    session->thrown = std::current_exception();
    session->streamFailed = failed = true;
  }
  if (failed) png_error(png, "write error");
}

void flushBytes(png_structp) {}

struct PngHeader {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int depth = 0;
  int colourType = 0;
  int interlace = 0;
};

bool readHeader(PngSession& s, const PngLimits& limits, PngHeader& header) {
  if (setjmp(png_jmpbuf(s.png))) return false;
  // The size is korvex's to refuse, in its own words, once the header is
  // read; libpng holds no rows until then.
  png_set_user_limits(s.png, 0x7fffffff, 0x7fffffff);
  // Text, profiles and unknown chunks are bounded too, in size and in
  // number, so that compressed text cannot unpack into gigabytes.
  png_set_chunk_malloc_max(s.png, kMaxChunkBytes);
  png_set_chunk_cache_max(s.png, kMaxKeptChunks);
  png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
  if (!limits.verifyChecksums) {
    png_set_crc_action(s.png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#ifdef PNG_IGNORE_ADLER32
    png_set_option(s.png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
  }
  png_set_read_fn(s.png, &s, readBytes);
  png_read_info(s.png, s.info);
  png_get_IHDR(s.png, s.info, &header.width, &header.height, &header.depth, &header.colourType,
               &header.interlace, nullptr, nullptr);
  return true;
}

bool readRows(PngSession& s, png_bytepp rows, size_t expectedRowBytes) {
  if (setjmp(png_jmpbuf(s.png))) return false;
  png_set_swap(s.png);
  png_set_interlace_handling(s.png);
  png_read_update_info(s.png, s.info);
  if (png_get_rowbytes(s.png, s.info) != expectedRowBytes) png_error(s.png, "unexpected row size");
  png_read_image(s.png, rows);
  png_read_end(s.png, s.info);
  return true;
}

bool readRowByRow(PngSession& s, png_bytep row, size_t expectedRowBytes, png_uint_32 height,
                  PngRowTarget& target) {
  if (setjmp(png_jmpbuf(s.png))) return false;
  png_set_swap(s.png);
  png_set_interlace_handling(s.png);
  png_read_update_info(s.png, s.info);
  if (png_get_rowbytes(s.png, s.info) != expectedRowBytes) png_error(s.png, "unexpected row size");
  for (png_uint_32 y = 0; y < height; ++y) {
    png_read_row(s.png, row, nullptr);
    target.takeRow(static_cast<int32_t>(y), row);
  }
  png_read_end(s.png, s.info);
  return true;
}

bool isSafeToCopy(const png_unknown_chunk& chunk) { return (chunk.name[3] & 0x20) != 0; }

// What libpng demands of a text keyword on writing, which it does not check
// on reading: 1 to 79 Latin-1 printable characters, no space at either end
// and never two in a row.
bool isWritableKeyword(const char* key) {
  const std::string k = key != nullptr ? key : "";
  if (k.empty() || k.size() > 79 || k.front() == ' ' || k.back() == ' ' || k.find("  ") != std::string::npos)
    return false;
  for (unsigned char c : k)
    if (c < 32 || (c > 126 && c < 161)) return false;
  return true;
}

// The chunks that still describe the picture after sharpening; unknown
// chunks only when marked safe to copy into a changed picture.
// libpng keeps an unknown chunk even when its CRC then fails; such a chunk
// is among the picture's dropped ones and stays out.
bool isDropped(const png_unknown_chunk& chunk, const std::vector<DroppedChunk>& dropped) {
  for (const DroppedChunk& d : dropped)
    if (d.type.compare(0, 4, reinterpret_cast<const char*>(chunk.name), 4) == 0) return true;
  return false;
}

void copyChunks(png_structp from, png_infop fromInfo, png_structp to, png_infop toInfo,
                const std::vector<DroppedChunk>& dropped, const std::optional<PngText>& record) {
  png_fixed_point gamma;
  if (png_get_gAMA_fixed(from, fromInfo, &gamma)) png_set_gAMA_fixed(to, toInfo, gamma);
  png_fixed_point c[8];
  if (png_get_cHRM_fixed(from, fromInfo, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]))
    png_set_cHRM_fixed(to, toInfo, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
  int intent;
  if (png_get_sRGB(from, fromInfo, &intent)) png_set_sRGB(to, toInfo, intent);
  png_charp profileName;
  int compression;
  png_bytep profile;
  png_uint_32 profileLength;
  if (png_get_iCCP(from, fromInfo, &profileName, &compression, &profile, &profileLength))
    png_set_iCCP(to, toInfo, profileName, compression, profile, profileLength);
  png_uint_32 resX, resY;
  int unit;
  if (png_get_pHYs(from, fromInfo, &resX, &resY, &unit)) png_set_pHYs(to, toInfo, resX, resY, unit);
  png_color_8p significant;
  if (png_get_sBIT(from, fromInfo, &significant)) png_set_sBIT(to, toInfo, significant);
  png_bytep transAlpha;
  int transCount;
  png_color_16p transColour;
  if (png_get_tRNS(from, fromInfo, &transAlpha, &transCount, &transColour))
    png_set_tRNS(to, toInfo, transAlpha, transCount, transColour);
  png_color_16p background;
  if (png_get_bKGD(from, fromInfo, &background)) png_set_bKGD(to, toInfo, background);
  png_textp text;
  int textCount;
  if (png_get_text(from, fromInfo, &text, &textCount) > 0)
    for (int i = 0; i < textCount; ++i)
      if (isWritableKeyword(text[i].key) && !(record && record->keyword == text[i].key))
        png_set_text(to, toInfo, &text[i], 1);
  png_timep time;
  if (png_get_tIME(from, fromInfo, &time)) png_set_tIME(to, toInfo, time);
  png_uint_32 exifLength;
  png_bytep exif;
  if (png_get_eXIf_1(from, fromInfo, &exifLength, &exif)) png_set_eXIf_1(to, toInfo, exifLength, exif);
  png_int_32 offsetX, offsetY;
  if (png_get_oFFs(from, fromInfo, &offsetX, &offsetY, &unit))
    png_set_oFFs(to, toInfo, offsetX, offsetY, unit);
  png_charp purpose, units;
  png_charpp parameters;
  png_int_32 low, high;
  int equation, parameterCount;
  if (png_get_pCAL(from, fromInfo, &purpose, &low, &high, &equation, &parameterCount, &units, &parameters))
    png_set_pCAL(to, toInfo, purpose, low, high, equation, parameterCount, units, parameters);
  png_charp width, height;
  if (png_get_sCAL_s(from, fromInfo, &unit, &width, &height)) png_set_sCAL_s(to, toInfo, unit, width, height);
  png_sPLT_tp palettes;
  const int paletteCount = png_get_sPLT(from, fromInfo, &palettes);
  if (paletteCount > 0) png_set_sPLT(to, toInfo, palettes, paletteCount);
  png_unknown_chunkp unknown;
  const int unknownCount = png_get_unknown_chunks(from, fromInfo, &unknown);
  for (int i = 0; i < unknownCount; ++i) {
    if (!isSafeToCopy(unknown[i]) || isDropped(unknown[i], dropped)) continue;
    png_set_keep_unknown_chunks(to, PNG_HANDLE_CHUNK_ALWAYS, unknown[i].name, 1);
    png_set_unknown_chunks(to, toInfo, &unknown[i], 1);
  }
}

// Whether the picture's own chunks go out with it.
enum class Chunks { kKept, kDropped };

// The rows come from rows, or one at a time from source through row.
struct RowsToWrite {
  png_bytepp rows = nullptr;
  PngRowSource* source = nullptr;
  png_bytep row = nullptr;
};

bool writeAll(PngSession& s, const PngImage& image, Chunks chunks, const RowsToWrite& rows) {
  if (setjmp(png_jmpbuf(s.png))) return false;
  static constexpr int kColourTypes[] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA,
                                         PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA};
  png_set_write_fn(s.png, &s, writeBytes, flushBytes);
  png_set_IHDR(s.png, s.info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height),
               image.depth, kColourTypes[image.channels],
               image.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (chunks == Chunks::kKept)
    copyChunks(image.chunks->png, image.chunks->info, s.png, s.info, image.droppedChunks, image.record);
  if (image.record) {
    png_text text{};
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = const_cast<png_charp>(image.record->keyword.c_str());
    text.text = const_cast<png_charp>(image.record->text.c_str());
    text.text_length = image.record->text.size();
    png_set_text(s.png, s.info, &text, 1);
  }
  png_write_info(s.png, s.info);
  // png_write_end would write eXIf a second time.
  png_set_invalid(s.png, s.info, PNG_INFO_eXIf);
  png_set_swap(s.png);
  if (image.interlaced) png_set_interlace_handling(s.png);
  if (rows.source == nullptr) {
    png_write_image(s.png, rows.rows);
  } else {
    // png_write_image's own calls: every row in every pass of an
    // interlaced picture, where libpng picks out each pass's pixels.
    const int passes = png_set_interlace_handling(s.png);
    for (int pass = 0; pass < passes; ++pass)
      for (int32_t y = 0; y < image.height; ++y) {
        rows.source->giveRow(y, rows.row);
        png_write_row(s.png, rows.row);
      }
  }
  png_write_end(s.png, s.info);
  return true;
}

std::string kindName(const PngHeader& header) {
  switch (header.colourType) {
    case PNG_COLOR_TYPE_PALETTE:
      return "palette";
    case PNG_COLOR_TYPE_GRAY:
      return std::to_string(header.depth) + "-bit gray";
    default:
      return std::to_string(header.depth) + "-bit";
  }
}

std::vector<png_bytep> rowPointers(const PngImage& image) {
  std::vector<png_bytep> rows(static_cast<size_t>(image.height));
  for (size_t y = 0; y < rows.size(); ++y)
    rows[y] = const_cast<png_bytep>(image.pixels.data()) + y * image.rowBytes;
  return rows;
}

struct Encoding {
  bool written = false;
  std::string error;
  std::exception_ptr thrown;  // the output's own failure
};

Encoding encode(const PngImage& image, Chunks chunks, OutputStream& out, PngRowSource* source = nullptr) {
  Encoding result;
  PngSession s;
  s.out = &out;
  s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s, onError, onWarning);
  if (s.png != nullptr) s.info = png_create_info_struct(s.png);
  if (s.info == nullptr) {
    png_destroy_write_struct(&s.png, nullptr);
    result.error = "out of memory for the PNG writer";
    return result;
  }
  std::vector<png_bytep> rowList;
  std::vector<uint8_t> row;
  RowsToWrite rows;
  if (source == nullptr) {
    rowList = rowPointers(image);
    rows.rows = rowList.data();
  } else {
    row.resize(image.rowBytes);
    rows.source = source;
    rows.row = row.data();
  }
  result.written = writeAll(s, image, chunks, rows);
  png_destroy_write_struct(&s.png, &s.info);
  result.error = s.error;
  result.thrown = s.thrown;
  return result;
}

Encoding encode(const PngImage& image, Chunks chunks, std::vector<uint8_t>& encoded) {
  OutputStream memory(encoded, "memory");
  return encode(image, chunks, memory);
}

ToolError failure(const PngSession& s, const std::string& name, const std::string& problem) {
  return ToolError(kExitInput, s.streamFailed ? s.error : name + ": " + problem + ": " + s.error);
}

}  // namespace

PngImage readPng(InputStream& in, const PngLimits& limits, PngRowTarget* target) {
  const std::string name = in.name();
  auto chunks = std::make_shared<PngChunks>();
  PngSession s;
  s.in = &in;
  chunks->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, onError, onWarning);
  if (chunks->png != nullptr) chunks->info = png_create_info_struct(chunks->png);
  if (chunks->info == nullptr) throw ToolError(kExitInput, name + ": out of memory for the PNG reader");
  s.png = chunks->png;
  s.info = chunks->info;

  PngHeader header;
  if (!readHeader(s, limits, header)) throw failure(s, name, "not a readable PNG");
  if (header.colourType == PNG_COLOR_TYPE_PALETTE || header.depth < 8)
    throw ToolError(kExitInput,
                    name + ": " + kindName(header) +
                        " PNGs are not supported (8- and 16-bit gray or RGB, with or without alpha, "
                        "are); convert it first, e.g. ffmpeg -i IN -pix_fmt rgb24 OUT.png");
  if (header.width > static_cast<png_uint_32>(limits.maxDimension) ||
      header.height > static_cast<png_uint_32>(limits.maxDimension) ||
      int64_t{header.width} * header.height > limits.maxPixels)
    throw ToolError(kExitInput, name + ": a picture of " + std::to_string(header.width) + "x" +
                                    std::to_string(header.height) + " is too large: at most " +
                                    std::to_string(limits.maxDimension) + " pixels a side and " +
                                    std::to_string(limits.maxPixels) + " pixels a picture");

  PngImage image;
  image.width = static_cast<int32_t>(header.width);
  image.height = static_cast<int32_t>(header.height);
  image.depth = header.depth;
  image.channels = png_get_channels(s.png, s.info);
  image.interlaced = header.interlace != PNG_INTERLACE_NONE;
  image.rowBytes = static_cast<size_t>(image.width) * image.channels * (image.depth / 8);
  const bool byRow = target != nullptr && target->takesRows(image);
  if (byRow && !image.interlaced) {
    std::vector<uint8_t> row(image.rowBytes);
    if (!readRowByRow(s, row.data(), image.rowBytes, header.height, *target))
      throw failure(s, name, "not a readable PNG");
  } else {
    image.pixels.resize(image.rowBytes * image.height);
    std::vector<png_bytep> rows = rowPointers(image);
    if (!readRows(s, rows.data(), image.rowBytes)) throw failure(s, name, "not a readable PNG");
    // libpng completes an interlaced picture's rows only in a whole-picture
    // buffer: they go to the target once read, and the buffer goes.
    if (byRow) {
      for (int32_t y = 0; y < image.height; ++y) target->takeRow(y, rows[y]);
      std::vector<uint8_t>().swap(image.pixels);
    }
  }
  for (const std::string& warning : s.warnings)
    if (isChunkName(warning) && warning.compare(4, 2, ": ") == 0)
      image.droppedChunks.push_back({warning.substr(0, 4), warning.substr(6)});
  png_unknown_chunkp unknown;
  const int unknownCount = png_get_unknown_chunks(s.png, s.info, &unknown);
  for (int i = 0; i < unknownCount; ++i)
    if (!isSafeToCopy(unknown[i]))
      image.droppedChunks.push_back({std::string(reinterpret_cast<const char*>(unknown[i].name), 4),
                                     "not marked safe to copy into a changed picture"});
  image.chunks = std::move(chunks);
  image.inputDigest = s.digest.hex();
  return image;
}

std::optional<std::string> pngText(const PngImage& image, const std::string& keyword) {
  if (image.chunks == nullptr) return std::nullopt;
  png_textp text;
  int count = 0;
  png_get_text(image.chunks->png, image.chunks->info, &text, &count);
  for (int i = 0; i < count; ++i)
    if (text[i].key != nullptr && keyword == text[i].key)
      return std::string(text[i].text != nullptr ? text[i].text : "");
  return std::nullopt;
}

ColourKeyGuard::ColourKeyGuard(const PngImage& image) {
  if (image.chunks == nullptr || image.channels == 2 || image.channels == 4) return;
  png_color_16p colour = nullptr;
  if (!png_get_tRNS(image.chunks->png, image.chunks->info, nullptr, nullptr, &colour) || colour == nullptr)
    return;
  channels_ = image.channels;
  wide_ = image.depth > 8;
  key_[0] = image.channels == 1 ? colour->gray : colour->red;
  key_[1] = colour->green;
  key_[2] = colour->blue;
  if (image.pixels.empty()) return;
  keyed_.resize(static_cast<size_t>(image.width) * image.height);
  for (int32_t y = 0; y < image.height; ++y)
    for (int32_t x = 0; x < image.width; ++x)
      keyed_[static_cast<size_t>(y) * image.width + x] =
          isKey(image.pixels.data() + pixelOffset(image, x, y));
}

size_t ColourKeyGuard::pixelOffset(const PngImage& image, int32_t x, int32_t y) const {
  return static_cast<size_t>(y) * image.rowBytes + static_cast<size_t>(x) * channels_ * (wide_ ? 2 : 1);
}

uint32_t ColourKeyGuard::sample(const uint8_t* pixel, int channel) const {
  return wide_ ? pixel[2 * channel] | uint32_t{pixel[2 * channel + 1]} << 8 : pixel[channel];
}

void ColourKeyGuard::setSample(uint8_t* pixel, int channel, uint32_t value) const {
  if (wide_) {
    pixel[2 * channel] = static_cast<uint8_t>(value);
    pixel[2 * channel + 1] = static_cast<uint8_t>(value >> 8);
  } else {
    pixel[channel] = static_cast<uint8_t>(value);
  }
}

bool ColourKeyGuard::isKey(const uint8_t* pixel) const {
  for (int c = 0; c < channels_; ++c)
    if (sample(pixel, c) != key_[c]) return false;
  return true;
}

// An opaque pixel sharpened onto the key moves one step off it, in blue
// (the least of the luma) or gray, towards the middle of the range.
void ColourKeyGuard::restorePixel(bool wasKey, uint8_t* pixel) const {
  if (wasKey) {
    for (int c = 0; c < channels_; ++c) setSample(pixel, c, key_[c]);
  } else if (isKey(pixel)) {
    const int nudged = channels_ == 1 ? 0 : 2;
    const uint32_t middle = wide_ ? 0x8000 : 0x80;
    setSample(pixel, nudged, key_[nudged] < middle ? key_[nudged] + 1u : key_[nudged] - 1u);
  }
}

void ColourKeyGuard::restore(PngImage& image) const {
  if (keyed_.empty()) return;
  for (int32_t y = 0; y < image.height; ++y)
    for (int32_t x = 0; x < image.width; ++x)
      restorePixel(keyed_[static_cast<size_t>(y) * image.width + x],
                   image.pixels.data() + pixelOffset(image, x, y));
}

void ColourKeyGuard::restoreRow(const uint8_t* before, uint8_t* after, int32_t width) const {
  if (!active()) return;
  const size_t pixelBytes = static_cast<size_t>(channels_) * (wide_ ? 2 : 1);
  for (int32_t x = 0; x < width; ++x) restorePixel(isKey(before + x * pixelBytes), after + x * pixelBytes);
}

void writePng(OutputStream& out, const PngImage& image, PngWriteReport* report, PngRowSource* rows) {
  const Chunks wanted = image.chunks != nullptr ? Chunks::kKept : Chunks::kDropped;
  if (rows != nullptr) {
    // Whether libpng writes the picture's chunks depends on their content
    // and the picture's kind, never on its pixels: a one-pixel picture of
    // the same kind finds out before anything reaches the output.
    Chunks chunks = wanted;
    if (chunks == Chunks::kKept) {
      PngImage probe;
      probe.width = probe.height = 1;
      probe.depth = image.depth;
      probe.channels = image.channels;
      probe.interlaced = image.interlaced;
      probe.rowBytes = static_cast<size_t>(image.channels) * (image.depth / 8);
      probe.pixels.resize(probe.rowBytes);
      probe.chunks = image.chunks;
      probe.droppedChunks = image.droppedChunks;
      probe.record = image.record;
      std::vector<uint8_t> encoded;
      const Encoding trial = encode(probe, Chunks::kKept, encoded);
      if (!trial.written) {
        if (report != nullptr) report->droppedChunks = trial.error;
        chunks = Chunks::kDropped;
      }
    }
    const Encoding encoding = encode(image, chunks, out, rows);
    if (encoding.thrown) std::rethrow_exception(encoding.thrown);
    if (!encoding.written)
      throw ToolError(kExitInput, out.name() + ": cannot write the PNG: " + encoding.error);
    return;
  }
  // Encoded in memory first: should libpng refuse one of the picture's own
  // chunks (it reads some it will not write), nothing has reached the
  // output yet and the picture goes out without them.
  std::vector<uint8_t> encoded;
  Encoding encoding = encode(image, wanted, encoded);
  if (!encoding.written && wanted == Chunks::kKept) {
    if (report != nullptr) report->droppedChunks = encoding.error;
    encoded.clear();
    encoding = encode(image, Chunks::kDropped, encoded);
  }
  if (!encoding.written)
    throw ToolError(kExitInput, out.name() + ": cannot write the PNG: " + encoding.error);
  out.write(encoded.data(), encoded.size());
}

}  // namespace korvex::tool
