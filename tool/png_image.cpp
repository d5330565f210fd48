#include "tool/png_image.h"

#include <png.h>

#include <csetjmp>
#include <string>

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
struct PngSession {
  png_structp png = nullptr;
  png_infop info = nullptr;
  InputStream* in = nullptr;
  OutputStream* out = nullptr;
  std::string error;
  bool streamFailed = false;  // error is the stream's own message, naming the file
};

[[noreturn]] void onError(png_structp png, png_const_charp message) {
  auto* session = static_cast<PngSession*>(png_get_error_ptr(png));
  if (session->error.empty()) session->error = message;
  longjmp(png_jmpbuf(png), 1);
}

void onWarning(png_structp, png_const_charp) {}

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
}

void writeBytes(png_structp png, png_bytep data, size_t size) {
  auto* session = static_cast<PngSession*>(png_get_io_ptr(png));
  bool failed = false;
  try {
    session->out->write(data, size);
  } catch (const ToolError& error) {
    session->error = error.what();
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
  png_set_user_limits(s.png, static_cast<png_uint_32>(limits.maxDimension),
                      static_cast<png_uint_32>(limits.maxDimension));
  // Text, profiles and unknown chunks are bounded too.
  png_set_chunk_malloc_max(s.png, 16u << 20);
  png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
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

bool isSafeToCopy(const png_unknown_chunk& chunk) { return (chunk.name[3] & 0x20) != 0; }

// The chunks that still describe the picture after sharpening; unknown
// chunks only when marked safe to copy into a changed picture.
void copyChunks(png_structp from, png_infop fromInfo, png_structp to, png_infop toInfo) {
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
  if (png_get_text(from, fromInfo, &text, &textCount) > 0) png_set_text(to, toInfo, text, textCount);
  png_timep time;
  if (png_get_tIME(from, fromInfo, &time)) png_set_tIME(to, toInfo, time);
  png_uint_32 exifLength;
  png_bytep exif;
  if (png_get_eXIf_1(from, fromInfo, &exifLength, &exif)) png_set_eXIf_1(to, toInfo, exifLength, exif);
  png_unknown_chunkp unknown;
  const int unknownCount = png_get_unknown_chunks(from, fromInfo, &unknown);
  for (int i = 0; i < unknownCount; ++i) {
    if (!isSafeToCopy(unknown[i])) continue;
    png_set_keep_unknown_chunks(to, PNG_HANDLE_CHUNK_ALWAYS, unknown[i].name, 1);
    png_set_unknown_chunks(to, toInfo, &unknown[i], 1);
  }
}

bool writeAll(PngSession& s, const PngImage& image, png_bytepp rows) {
  if (setjmp(png_jmpbuf(s.png))) return false;
  static constexpr int kColourTypes[] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA,
                                         PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA};
  png_set_write_fn(s.png, &s, writeBytes, flushBytes);
  png_set_IHDR(s.png, s.info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height),
               image.depth, kColourTypes[image.channels],
               image.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (image.chunks) copyChunks(image.chunks->png, image.chunks->info, s.png, s.info);
  png_write_info(s.png, s.info);
  png_set_swap(s.png);
  if (image.interlaced) png_set_interlace_handling(s.png);
  png_write_image(s.png, rows);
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

ToolError failure(const PngSession& s, const std::string& name, const std::string& problem) {
  return ToolError(kExitInput, s.streamFailed ? s.error : name + ": " + problem + ": " + s.error);
}

std::vector<png_bytep> rowPointers(const PngImage& image) {
  std::vector<png_bytep> rows(static_cast<size_t>(image.height));
  for (size_t y = 0; y < rows.size(); ++y)
    rows[y] = const_cast<png_bytep>(image.pixels.data()) + y * image.rowBytes;
  return rows;
}

}  // namespace

PngImage readPng(InputStream& in, const PngLimits& limits) {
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
  if (int64_t{header.width} * header.height > limits.maxPixels)
    throw ToolError(kExitInput, name + ": a picture of " + std::to_string(header.width) + "x" +
                                    std::to_string(header.height) + " is too large: at most " +
                                    std::to_string(limits.maxPixels) + " pixels");

  PngImage image;
  image.width = static_cast<int32_t>(header.width);
  image.height = static_cast<int32_t>(header.height);
  image.depth = header.depth;
  image.channels = png_get_channels(s.png, s.info);
  image.interlaced = header.interlace != PNG_INTERLACE_NONE;
  image.rowBytes = static_cast<size_t>(image.width) * image.channels * (image.depth / 8);
  image.pixels.resize(image.rowBytes * image.height);
  std::vector<png_bytep> rows = rowPointers(image);
  if (!readRows(s, rows.data(), image.rowBytes)) throw failure(s, name, "not a readable PNG");
  image.chunks = std::move(chunks);
  return image;
}

void writePng(OutputStream& out, const PngImage& image) {
  PngSession s;
  s.out = &out;
  s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s, onError, onWarning);
  if (s.png != nullptr) s.info = png_create_info_struct(s.png);
  if (s.info == nullptr) {
    png_destroy_write_struct(&s.png, nullptr);
    throw ToolError(kExitInput, out.name() + ": out of memory for the PNG writer");
  }
  std::vector<png_bytep> rows = rowPointers(image);
  const bool written = writeAll(s, image, rows.data());
  png_destroy_write_struct(&s.png, &s.info);
  if (!written) throw failure(s, out.name(), "cannot write the PNG");
}

}  // namespace korvex::tool
