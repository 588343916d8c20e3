// PNG images through libpng: textures, height samples and fonts in, screenshots and heights out.
//
// libpng reports errors by jumping back to the setjmp of the call that started the read or the
// write; only plain pointers live across that jump, and the landing code frees what they hold.
// Rows reach libpng through callbacks on a file layer stream, so "@" names, archive members and
// ".gz" files work as for every other image.
//
// A texture PNG may carry text chunks: "[mip_max_alpha]" builds its MIP chain with the greatest
// alpha, and "[mip_custom]" says the file holds its own smaller levels: the upper two thirds are
// the image, and the levels lie in the lower third, the first below the image and each next one
// below or beside the one before.
#include "services/gfx/image.h"

#include "platform/kova.h"
#include "services/files/file_save.h"
#include "services/util/memory.h"
#include "services/util/message.h"

#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// libpng's own blocks (rows, text, palette) stay far below this; a damaged text chunk length
// would otherwise have it allocate up to 2 GiB, which it only warns about.
enum { PNG_BLOCK_BYTES_MAX = 16 << 20 };

namespace {
struct PngImage {
    uint8_t *pixels; // top level of a chain block (textures), or the samples (heights)
    int32_t width;
    int32_t height;
    int32_t channels;
    int32_t sample_bytes; // 2 for 16-bit heights
    int max_alpha;
    int custom_levels;
};
} // namespace

static void read_callback(png_structp png, png_bytep data, size_t length)
{
    Stream *stream = (Stream *)png_get_io_ptr(png);
    if (length > INT32_MAX || file_read(stream, data, (int32_t)length) != (int32_t)length)
        png_error(png, "Read error: the file ends early");
}

static void write_callback(png_structp png, png_bytep data, size_t length)
{
    Stream *stream = (Stream *)png_get_io_ptr(png);
    if (file_write(stream, data, length) != length)
        png_error(png, "Write error");
}

static void flush_callback(png_structp png)
{
    file_flush((Stream *)png_get_io_ptr(png));
}

// libpng's own handlers print to standard error without the file; the game's log names it.
static void read_error(png_structp png, png_const_charp message)
{
    kova_log("Damaged image '%.900s': %s\n", (const char *)png_get_error_ptr(png), message);
    png_longjmp(png, 1);
}

static void read_warning(png_structp png, png_const_charp message)
{
    kova_log("Image '%.900s': %s\n", (const char *)png_get_error_ptr(png), message);
}

static png_voidp bounded_malloc(png_structp, png_alloc_size_t size)
{
    return size <= PNG_BLOCK_BYTES_MAX ? malloc(size) : nullptr;
}

static void bounded_free(png_structp, png_voidp block)
{
    free(block);
}

static int host_little_endian(void)
{
    const uint16_t one = 1;
    return *(const uint8_t *)&one == 1;
}

// The transformations for textures: 8-bit RGB or RGBA.
static int32_t texture_transforms(png_structp png, png_infop info)
{
    int colour = png_get_color_type(png, info);
    int depth = png_get_bit_depth(png, info);
    int transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (colour == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (transparency)
        png_set_tRNS_to_alpha(png);
    if (depth == 16)
        png_set_strip_16(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    return (colour & PNG_COLOR_MASK_ALPHA) || transparency ? 4 : 3;
}

// The transformations for heights: one grey sample of 8 or 16 bits in native order.
static int32_t height_transforms(png_structp png, png_infop info)
{
    int colour = png_get_color_type(png, info);
    int depth = png_get_bit_depth(png, info);
    if (colour == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (depth == 16 && host_little_endian())
        png_set_swap(png);
    if (colour & PNG_COLOR_MASK_ALPHA)
        png_set_strip_alpha(png);
    if (colour & PNG_COLOR_MASK_COLOR)
        png_set_rgb_to_gray_fixed(png, 1, -1, -1);
    return 1;
}

static void search_text(png_structp png, png_infop info, PngImage *image)
{
    png_textp texts;
    int count = 0;
    png_get_text(png, info, &texts, &count);
    for (int i = 0; i < count; i++) {
        if (!texts[i].text)
            continue;
        if (strstr(texts[i].text, "[mip_max_alpha]"))
            image->max_alpha = 1;
        if (strstr(texts[i].text, "[mip_custom]"))
            image->custom_levels = 1;
    }
}

// Reads the file into image: for textures the pixels sit at the top of a chain block.
static int png_decode(const char *name, int heights, PngImage *image)
{
    memset(image, 0, sizeof *image);
    Stream *stream = file_open(name, "rb");
    if (!stream)
        return 0;
    uint8_t signature[8];
    if (file_read(stream, signature, 8) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        kova_log("Damaged image '%.900s': no image the game reads\n", name);
        file_close(stream);
        return 0;
    }
    png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, (png_voidp)name, read_error,
                                               read_warning, nullptr, bounded_malloc, bounded_free);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        file_close(stream);
        return 0;
    }
    // Set between the setjmp and a possible jump back, hence volatile.
    uint8_t *volatile pixels = nullptr;
    png_bytep *volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        free(pixels);
        free(rows);
        png_destroy_read_struct(&png, &info, nullptr);
        file_close(stream);
        return 0;
    }
    png_set_read_fn(png, stream, read_callback);
    png_set_sig_bytes(png, 8);
    png_set_user_limits(png, IMAGE_SIDE_MAX, IMAGE_SIDE_MAX);
    png_read_info(png, info);
    int32_t width = (int32_t)png_get_image_width(png, info);
    int32_t height = (int32_t)png_get_image_height(png, info);
    if (!image_size_ok(width, height))
        png_error(png, "Image size refused");
    int32_t channels = heights ? height_transforms(png, info) : texture_transforms(png, info);
    png_read_update_info(png, info);
    int32_t sample_bytes = png_get_bit_depth(png, info) == 16 ? 2 : 1;
    size_t row_bytes = (size_t)width * (size_t)channels * (size_t)sample_bytes;
    if (png_get_rowbytes(png, info) != row_bytes || png_get_channels(png, info) != channels)
        png_error(png, "Unexpected row layout");

    // Heights get room to widen 8-bit samples to 16 bits in place.
    size_t block = heights ? (size_t)width * (size_t)height * 2 : image_chain_bytes(width, height, channels);
    pixels = (uint8_t *)mem_alloc(block);
    rows = (png_bytep *)mem_alloc((size_t)height * sizeof(png_bytep));
    for (int32_t y = 0; y < height; y++)
        rows[y] = pixels + (size_t)y * row_bytes;
    png_read_image(png, rows);
    png_read_end(png, info);
    search_text(png, info, image);

    image->pixels = pixels;
    image->width = width;
    image->height = height;
    image->channels = channels;
    image->sample_bytes = sample_bytes;
    free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    file_close(stream);
    return 1;
}

// Copies a w x h level from (row, column) of the file's image; what lies outside reads as 0.
static void copy_level(const PngImage *image, int32_t row, int32_t column, int32_t w, int32_t h,
                       uint8_t *out)
{
    const size_t ch = (size_t)image->channels;
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) {
            uint8_t *to = out + ((size_t)y * (size_t)w + (size_t)x) * ch;
            int32_t sy = row + y, sx = column + x;
            if (sy < image->height && sx < image->width)
                memcpy(to, image->pixels + ((size_t)sy * (size_t)image->width + (size_t)sx) * ch, ch);
            else
                memset(to, 0, ch);
        }
}

// The top two thirds become the image and the file's own levels its chain.
static uint8_t *take_custom_levels(const PngImage *image, int32_t *top_height)
{
    const int32_t w = image->width, full = image->height, top = full / 3 * 2;
    const size_t ch = (size_t)image->channels;
    uint8_t *block = (uint8_t *)mem_alloc(image_chain_bytes(w, top, image->channels));
    memcpy(block, image->pixels, (size_t)w * (size_t)top * ch);
    uint8_t *out = block + (size_t)w * (size_t)top * ch;
    int32_t row = 0, column = 0, lw = w, lh = top;
    while (lw > 1 || lh > 1) {
        int32_t nw = lw < 4 ? 1 : lw / 2;
        int32_t nh = lh > 1 ? lh / 2 : 1;
        if (row + lh < full)
            row += lh;
        else
            column += lw;
        copy_level(image, row, column, nw, nh, out);
        out += (size_t)nw * (size_t)nh * ch;
        lw = nw;
        lh = nh;
    }
    *top_height = top;
    return block;
}

uint8_t *image_png_read(const char *name, int32_t *width, int32_t *height, int32_t *channels)
{
    PngImage image;
    if (!png_decode(name, 0, &image))
        return nullptr;
    int custom = image.custom_levels;
    if (custom && image.height % 3 != 0) {
        char warning[1024];
        snprintf(warning, sizeof warning, "Warning: Invalid height for custom MIP map in '%.950s'", name);
        msg_print(warning);
        custom = 0;
    }
    uint8_t *pixels = image.pixels;
    int32_t h = image.height;
    if (custom) {
        pixels = take_custom_levels(&image, &h);
        free(image.pixels);
    } else {
        image_mip_chain(pixels, image.width, h, image.channels,
                        image.max_alpha ? IMAGE_MIP_MAX_ALPHA : 0);
    }
    *width = image.width;
    *height = h;
    *channels = image.channels;
    return pixels;
}

uint16_t *image_png_read_grey16(const char *name, int32_t *width, int32_t *height)
{
    PngImage image;
    if (!png_decode(name, 1, &image))
        return nullptr;
    size_t count = (size_t)image.width * (size_t)image.height;
    uint16_t *samples = (uint16_t *)image.pixels;
    if (image.sample_bytes == 1)
        for (size_t i = count; i-- > 0;) {
            uint16_t v = (uint16_t)(image.pixels[i] * 257);
            memcpy(image.pixels + 2 * i, &v, 2);
        }
    *width = image.width;
    *height = image.height;
    return samples;
}

uint8_t *image_load_rgba(const char *name, int32_t *width, int32_t *height)
{
    int32_t w, h, channels;
    uint8_t *pixels = image_png_read(name, &w, &h, &channels);
    if (pixels && channels == 4) {
        *width = w;
        *height = h;
        return pixels;
    }
    if (pixels) {
        uint8_t *rgba = (uint8_t *)mem_alloc(image_chain_bytes(w, h, 4));
        for (size_t i = 0, n = (size_t)w * (size_t)h; i < n; i++) {
            memcpy(rgba + 4 * i, pixels + 3 * i, 3);
            rgba[4 * i + 3] = 255;
        }
        free(pixels);
        *width = w;
        *height = h;
        return rgba;
    }
    Stream *stream = file_open(name, "rb");
    if (!stream)
        return nullptr;
    char magic[16];
    uint8_t *result = nullptr;
    if (file_scanf(stream, "%15s", magic) == 1 && (strcmp(magic, "K6") == 0 || strcmp(magic, "K7") == 0))
        result = image_read_predictive(magic, stream, 4, width, height);
    file_close(stream);
    return result;
}

// Writes rows of the given layout; bottom_first flips them.
static int png_encode(const char *name, const uint8_t *pixels, int32_t width, int32_t height,
                      int channels, int depth, int bottom_first, const char *text)
{
    static const int colour_types[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA,
                                       PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA};
    if (!image_size_ok(width, height) || channels < 1 || channels > 4) {
        kova_log("Can't write a PNG of %dx%d pixels\n", width, height);
        return 0;
    }
    Stream *stream = file_save_open(name, "wb");
    if (!stream)
        return 0;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return file_save_close(stream, 0);
    }
    const size_t row_bytes = (size_t)width * (size_t)channels * (size_t)(depth / 8);
    png_bytep *rows = (png_bytep *)mem_alloc((size_t)height * sizeof(png_bytep));
    for (int32_t y = 0; y < height; y++)
        rows[y] = (png_bytep)pixels + (size_t)(bottom_first ? height - 1 - y : y) * row_bytes;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        free(rows);
        return file_save_close(stream, 0);
    }
    png_set_write_fn(png, stream, write_callback, flush_callback);
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, depth, colour_types[channels - 1],
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (text) {
        png_text chunk = {};
        chunk.compression = PNG_TEXT_COMPRESSION_NONE;
        chunk.key = (png_charp) "Comment";
        chunk.text = (png_charp)text;
        png_set_text(png, info, &chunk, 1);
    }
    png_set_rows(png, info, rows);
    int transforms = depth == 16 && host_little_endian() ? PNG_TRANSFORM_SWAP_ENDIAN : PNG_TRANSFORM_IDENTITY;
    png_write_png(png, info, transforms, nullptr);
    png_destroy_write_struct(&png, &info);
    free(rows);
    return file_save_close(stream, 1);
}

int image_png_write_rgb(const char *name, const uint8_t *rgb, int32_t width, int32_t height)
{
    return png_encode(name, rgb, width, height, 3, 8, 1, nullptr);
}

int image_png_write_grey16(const char *name, const uint16_t *samples, int32_t width, int32_t height)
{
    return png_encode(name, (const uint8_t *)samples, width, height, 1, 16, 0, nullptr);
}

int image_png_write(const char *name, const uint8_t *pixels, int32_t width, int32_t height,
                    int channels, const char *text)
{
    return png_encode(name, pixels, width, height, channels, 8, 0, text);
}
