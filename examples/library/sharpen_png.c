/* sharpen_png: sharpens a PNG picture through libkorvex, as the korvex tool
 * sharpens it.
 *
 *     sharpen_png [--amount N] [--range N] [--threshold N] IN.png OUT.png
 *
 * A gray picture's samples are its luma, so korvex_sharpen_luma takes them
 * (every second sample with alpha); an R'G'B' picture goes to
 * korvex_sharpen_rgb, which sharpens its luma and keeps its colour. 8- and
 * 16-bit, with or without alpha; the picture is sharpened where it lies.
 *
 * Built with pkg-config:
 *
 *     cc -O2 sharpen_png.c $(pkg-config --cflags --libs korvex libpng) -o sharpen_png
 *
 * or with CMake, by the CMakeLists.txt beside it (find_package(Korvex)):
 *
 *     cmake -S . -B build && cmake --build build
 */
#include <korvex/korvex.h>
#include <png.h>
#include <setjmp.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct picture {
  png_uint_32 width;
  png_uint_32 height;
  int depth;      /* 8 or 16 bits a sample */
  int colourType; /* PNG_COLOR_TYPE_GRAY, _GRAY_ALPHA, _RGB or _RGB_ALPHA */
  int channels;
  size_t rowBytes;
  unsigned char* pixels;
} picture;

/* libkorvex takes 16-bit samples in the machine's byte order, PNG stores
 * them big-endian. */
static int littleEndian(void) {
  const uint16_t one = 1;
  unsigned char first;
  memcpy(&first, &one, 1);
  return first == 1;
}

static int readPng(const char* name, picture* image) {
  FILE* file = fopen(name, "rb");
  if (file == NULL) {
    fprintf(stderr, "sharpen_png: %s: cannot open it\n", name);
    return 0;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
  png_infop info = png != NULL ? png_create_info_struct(png) : NULL;
  /* Set after setjmp and read after a longjmp, so volatile. */
  png_bytep* volatile rows = NULL;
  volatile int ok = 0;
  if (info == NULL || setjmp(png_jmpbuf(png))) {
    fprintf(stderr, "sharpen_png: %s: not a readable PNG\n", name);
    goto done;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  image->width = png_get_image_width(png, info);
  image->height = png_get_image_height(png, info);
  image->depth = png_get_bit_depth(png, info);
  image->colourType = png_get_color_type(png, info);
  if (image->colourType == PNG_COLOR_TYPE_PALETTE || image->depth < 8) {
    fprintf(stderr, "sharpen_png: %s: 8- and 16-bit gray or RGB PNGs only\n", name);
    goto done;
  }
  if (image->depth == 16 && littleEndian()) png_set_swap(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  image->channels = png_get_channels(png, info);
  image->rowBytes = png_get_rowbytes(png, info);
  image->pixels = malloc(image->rowBytes * image->height);
  rows = malloc(sizeof *rows * image->height);
  if (image->pixels == NULL || rows == NULL) {
    fprintf(stderr, "sharpen_png: %s: out of memory\n", name);
    goto done;
  }
  for (png_uint_32 y = 0; y < image->height; ++y) rows[y] = image->pixels + y * image->rowBytes;
  png_read_image(png, rows);
  png_read_end(png, NULL);
  ok = 1;
done:
  png_destroy_read_struct(&png, &info, NULL);
  free(rows);
  fclose(file);
  return ok;
}

static int writePng(const char* name, const picture* image) {
  FILE* file = fopen(name, "wb");
  if (file == NULL) {
    fprintf(stderr, "sharpen_png: %s: cannot create it\n", name);
    return 0;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
  png_infop info = png != NULL ? png_create_info_struct(png) : NULL;
  png_bytep* rows = malloc(sizeof *rows * image->height);
  volatile int ok = 0;
  if (info == NULL || rows == NULL || setjmp(png_jmpbuf(png))) {
    fprintf(stderr, "sharpen_png: %s: cannot write it\n", name);
    goto done;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, image->width, image->height, image->depth, image->colourType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  if (image->depth == 16 && littleEndian()) png_set_swap(png);
  for (png_uint_32 y = 0; y < image->height; ++y) rows[y] = image->pixels + y * image->rowBytes;
  png_write_image(png, rows);
  png_write_end(png, NULL);
  ok = 1;
done:
  png_destroy_write_struct(&png, &info);
  free(rows);
  if (fclose(file) != 0) ok = 0;
  if (!ok) remove(name);
  return ok;
}

/* --NAME VALUE for each setting, by the names and bounds the library gives;
 * a value the library would have to bound is refused, with the bounds. */
static int readSettings(korvex_context* context, int argc, char** argv, int* next) {
  int i = 1;
  for (; i + 1 < argc && strncmp(argv[i], "--", 2) == 0; i += 2) {
    int setting = 0;
    const korvex_setting_info* info = NULL;
    for (; setting < KORVEX_SETTING_COUNT; ++setting) {
      info = korvex_setting_describe(setting);
      if (strcmp(argv[i] + 2, info->name) == 0) break;
    }
    if (setting == KORVEX_SETTING_COUNT) {
      fprintf(stderr, "sharpen_png: unknown option %s\n", argv[i]);
      return 0;
    }
    char* end;
    const double value = strtod(argv[i + 1], &end);
    unsigned how;
    if (end == argv[i + 1] || *end != '\0' || korvex_set(context, setting, value, &how) != KORVEX_OK ||
        how != KORVEX_TAKEN) {
      fprintf(stderr, "sharpen_png: --%s takes a whole number from %d to %d, not %s\n", info->name,
              (int)info->minimum, (int)info->maximum, argv[i + 1]);
      return 0;
    }
  }
  *next = i;
  return 1;
}

static int sharpen(korvex_context* context, const picture* image) {
  const int32_t width = (int32_t)image->width;
  const int32_t height = (int32_t)image->height;
  const ptrdiff_t stride = (ptrdiff_t)image->rowBytes;
  if (image->channels <= 2) {
    const korvex_luma luma = {.in = image->pixels,
                              .out = image->pixels,
                              .width = width,
                              .height = height,
                              .in_stride = stride,
                              .out_stride = stride,
                              .step = image->channels,
                              .depth = image->depth};
    return korvex_sharpen_luma(context, &luma, NULL);
  }
  const korvex_rgb rgb = {.in = image->pixels,
                          .out = image->pixels,
                          .width = width,
                          .height = height,
                          .in_stride = stride,
                          .out_stride = stride,
                          .channels = image->channels,
                          .order = KORVEX_RGB,
                          .depth = image->depth};
  return korvex_sharpen_rgb(context, &rgb, NULL);
}

/* The exit status: 0 done, 1 a picture that could not be read, sharpened or
 * written, 2 a bad command line. */
static int run(korvex_context* context, int argc, char** argv) {
  int next;
  if (!readSettings(context, argc, argv, &next)) return 2;
  if (argc - next != 2) {
    fprintf(stderr, "usage: sharpen_png [--amount N] [--range N] [--threshold N] IN.png OUT.png\n");
    return 2;
  }
  picture image = {0};
  if (!readPng(argv[next], &image)) {
    free(image.pixels);
    return 1;
  }
  int status = 0;
  if (sharpen(context, &image) != KORVEX_OK) {
    fprintf(stderr, "sharpen_png: %s: %s\n", argv[next], korvex_error_detail(context));
    status = 1;
  } else if (!writePng(argv[next + 1], &image)) {
    status = 1;
  }
  free(image.pixels);
  return status;
}

int main(int argc, char** argv) {
  korvex_context* context;
  if (korvex_open(&context, NULL) != KORVEX_OK) {
    fprintf(stderr, "sharpen_png: no memory for a context\n");
    return 1;
  }
  const int status = run(context, argc, argv);
  korvex_close(context);
  return status;
}
