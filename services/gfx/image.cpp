// Images in the Netpbm formats and the program's own predictive format, and the MIP filter.
//
// The predictive formats "K6" (RGB) and "K7" (RGBA) store, per pixel and channel, the difference
// between the value and a prediction from its decoded neighbours, modulo 256: nothing for the
// first pixel, the left neighbour along the first row, the upper one down the first column, and
// up + left - up-left (limited to 0..255) elsewhere. Smooth images give small differences that
// compress well in an archive's gzip member. The header is text: the magic, the width and the
// height in decimal with optional "#" comment lines, then one character before the data.
//
// Every reader checks the sides before it allocates (a damaged header would otherwise ask for
// an overflowing block) and refuses data that ends early rather than pass on unread pixels.
#include "services/gfx/image.h"

#include "platform/kova.h"
#include "services/files/file_save.h"
#include "services/util/memory.h"

#include <stdlib.h>
#include <string.h>

size_t image_chain_bytes(int32_t width, int32_t height, int channels)
{
    if (!image_size_ok(width, height) || channels < 1 || channels > 4)
        return 0;
    size_t pixels = 0;
    for (;;) {
        pixels += (size_t)width * (size_t)height;
        if (width == 1 && height == 1)
            return pixels * (size_t)channels;
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
}

int image_size_ok(int32_t width, int32_t height)
{
    return width > 0 && height > 0 && width <= IMAGE_SIDE_MAX && height <= IMAGE_SIDE_MAX;
}

static int size_refused(int32_t width, int32_t height)
{
    if (image_size_ok(width, height))
        return 0;
    kova_log("Image of %dx%d pixels refused\n", width, height);
    return 1;
}

// A header number after any "#" comment lines; -1 when none can be read.
static int32_t header_number(Stream *stream)
{
    char hash[2];
    while (file_scanf(stream, " %1[#]%*[^\n]", hash) == 1) {
    }
    int32_t value;
    if (file_scanf(stream, "%d", &value) != 1)
        return -1;
    return value;
}

static int read_exactly(Stream *stream, uint8_t *out, size_t count)
{
    while (count > 0) {
        int32_t step = count > (1u << 30) ? (1 << 30) : (int32_t)count;
        int32_t got = file_read(stream, out, step);
        if (got != step)
            return 0;
        out += got;
        count -= (size_t)got;
    }
    return 1;
}

// The samples of a Netpbm image after its header: raw bytes, or decimal numbers for the text
// forms ("P3", "P2"), scaled to 0..255 from maxval.
static uint8_t *read_netpbm_samples(Stream *stream, int raw, int channels, int chain,
                                    int32_t *width, int32_t *height)
{
    int32_t w = header_number(stream);
    int32_t h = header_number(stream);
    int32_t maxval = header_number(stream);
    if (size_refused(w, h))
        return nullptr;
    // Two-byte samples (maxval above 255) are not used by the game; refused, as is 0.
    if (maxval < 1 || maxval > 255) {
        kova_log("Image maxval %d refused\n", maxval);
        return nullptr;
    }
    size_t count = (size_t)w * (size_t)h * (size_t)channels;
    uint8_t *pixels = (uint8_t *)mem_alloc(chain ? image_chain_bytes(w, h, channels) : count);
    int ok = 1;
    if (raw) {
        file_getc(stream); // the one white-space character after maxval
        ok = read_exactly(stream, pixels, count);
    } else {
        for (size_t i = 0; i < count && ok; i++) {
            int32_t v = header_number(stream);
            ok = v >= 0;
            pixels[i] = (uint8_t)(v > maxval ? maxval : v);
        }
    }
    if (!ok) {
        kova_log("Image data ends early\n");
        free(pixels);
        return nullptr;
    }
    if (maxval != 255)
        for (size_t i = 0; i < count; i++)
            pixels[i] = (uint8_t)(pixels[i] * 255 / maxval);
    if (chain)
        image_mip_chain(pixels, w, h, channels, 0);
    *width = w;
    *height = h;
    return pixels;
}

uint8_t *image_read_ppm(const char *magic, Stream *stream, int32_t *width, int32_t *height)
{
    int raw = strcmp(magic, "P6") == 0;
    if (!raw && strcmp(magic, "P3") != 0)
        return nullptr;
    return read_netpbm_samples(stream, raw, 3, 1, width, height);
}

uint8_t *image_read_pgm(Stream *stream, int32_t *width, int32_t *height)
{
    char magic[16];
    if (file_scanf(stream, "%15s", magic) != 1)
        return nullptr;
    int raw = strcmp(magic, "P5") == 0;
    if (!raw && strcmp(magic, "P2") != 0)
        return nullptr;
    return read_netpbm_samples(stream, raw, 1, 0, width, height);
}

// The prediction for channel c of pixel (x, y) from the image's values, stride channels a pixel.
static int predict(const uint8_t *image, int32_t width, int stride, int32_t x, int32_t y, int c)
{
    const uint8_t *at = image + ((size_t)y * (size_t)width + (size_t)x) * (size_t)stride + c;
    if (y == 0)
        return x == 0 ? 0 : at[-stride];
    const size_t row = (size_t)width * (size_t)stride;
    if (x == 0)
        return at[-(ptrdiff_t)row];
    int p = at[-(ptrdiff_t)row] + at[-stride] - at[-(ptrdiff_t)row - stride];
    return p < 0 ? 0 : (p > 255 ? 255 : p);
}

uint8_t *image_read_predictive(const char *magic, Stream *stream, int channels, int32_t *width,
                               int32_t *height)
{
    int file_channels = strcmp(magic, "K7") == 0 ? 4 : (strcmp(magic, "K6") == 0 ? 3 : 0);
    if (!file_channels || (channels != 3 && channels != 4))
        return nullptr;
    int32_t w = header_number(stream);
    int32_t h = header_number(stream);
    if (size_refused(w, h))
        return nullptr;
    file_getc(stream);

    uint8_t *pixels = (uint8_t *)mem_alloc(image_chain_bytes(w, h, channels));
    uint8_t *row = (uint8_t *)mem_alloc((size_t)w * (size_t)file_channels);
    const int decoded = channels < file_channels ? channels : file_channels;
    for (int32_t y = 0; y < h; y++) {
        if (!read_exactly(stream, row, (size_t)w * (size_t)file_channels)) {
            kova_log("Image data ends early\n");
            free(row);
            free(pixels);
            return nullptr;
        }
        for (int32_t x = 0; x < w; x++) {
            uint8_t *out = pixels + ((size_t)y * (size_t)w + (size_t)x) * (size_t)channels;
            for (int c = 0; c < decoded; c++)
                out[c] = (uint8_t)(predict(pixels, w, channels, x, y, c) +
                                   row[(size_t)x * (size_t)file_channels + c]);
            if (decoded < channels)
                out[3] = 0; // a "K6" read as RGBA has no alpha in the file
        }
    }
    free(row);
    image_mip_chain(pixels, w, h, channels, 0);
    *width = w;
    *height = h;
    return pixels;
}

uint8_t *image_read_rgb(Stream *stream, int32_t *width, int32_t *height)
{
    char magic[16];
    if (file_scanf(stream, "%15s", magic) != 1)
        return nullptr;
    if (strcmp(magic, "P3") == 0 || strcmp(magic, "P6") == 0)
        return image_read_ppm(magic, stream, width, height);
    if (strcmp(magic, "K6") == 0 || strcmp(magic, "K7") == 0)
        return image_read_predictive(magic, stream, 3, width, height);
    return nullptr;
}

// Colour weighted by alpha, so transparent texels do not darken the level; the plain mean when
// the alphas are all 0 or all opaque.
static uint8_t weighted(const int *colours, const int *alphas, int n)
{
    int colour_sum = 0, alpha_sum = 0, product = 0;
    for (int i = 0; i < n; i++) {
        colour_sum += colours[i];
        alpha_sum += alphas[i];
        product += colours[i] * alphas[i];
    }
    if (alpha_sum == 0 || alpha_sum == 255 * n)
        return (uint8_t)(colour_sum / n);
    return (uint8_t)(product / alpha_sum);
}

// One output pixel from n (2 or 4) source pixels.
static void filter_pixel(const uint8_t *const *in, int n, int channels, int options, uint8_t *out)
{
    if (channels != 4) {
        for (int c = 0; c < channels; c++) {
            int sum = 0;
            for (int i = 0; i < n; i++)
                sum += in[i][c];
            out[c] = (uint8_t)(sum / n);
        }
        return;
    }
    int alphas[4], alpha_sum = 0, alpha_max = 0;
    for (int i = 0; i < n; i++) {
        alphas[i] = in[i][3];
        alpha_sum += alphas[i];
        alpha_max = alphas[i] > alpha_max ? alphas[i] : alpha_max;
    }
    for (int c = 0; c < 3; c++) {
        int colours[4];
        for (int i = 0; i < n; i++)
            colours[i] = in[i][c];
        out[c] = weighted(colours, alphas, n);
    }
    out[3] = (uint8_t)(options & IMAGE_MIP_MAX_ALPHA ? alpha_max : alpha_sum / n);
}

uint8_t *image_mip_next_level(uint8_t *pixels, int32_t width, int32_t height, int channels,
                              int options)
{
    uint8_t *out = pixels + (size_t)width * (size_t)height * (size_t)channels;
    const size_t ch = (size_t)channels;
    if (width > 1 && height > 1) {
        const size_t row = (size_t)width * ch;
        for (int32_t y = 0; y < height / 2; y++)
            for (int32_t x = 0; x < width / 2; x++) {
                const uint8_t *p = pixels + (size_t)(2 * y) * row + (size_t)(2 * x) * ch;
                const uint8_t *block[4] = {p, p + ch, p + row, p + row + ch};
                filter_pixel(block, 4, channels, options,
                             out + ((size_t)y * (size_t)(width / 2) + (size_t)x) * ch);
            }
    } else {
        int32_t length = width > height ? width : height;
        for (int32_t i = 0; i < length / 2; i++) {
            const uint8_t *pair[2] = {pixels + (size_t)(2 * i) * ch, pixels + (size_t)(2 * i + 1) * ch};
            filter_pixel(pair, 2, channels, options, out + (size_t)i * ch);
        }
    }
    return out;
}

void image_mip_chain(uint8_t *pixels, int32_t width, int32_t height, int channels, int options)
{
    while (width > 1 || height > 1) {
        pixels = image_mip_next_level(pixels, width, height, channels, options);
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
}

void image_mip_chain_rgb(uint8_t *pixels, int32_t width, int32_t height)
{
    image_mip_chain(pixels, width, height, 3, 0);
}

void image_mip_chain_rgba(uint8_t *pixels, int32_t width, int32_t height)
{
    image_mip_chain(pixels, width, height, 4, 0);
}

static Stream *open_image_output(const char *name, int32_t width, int32_t height)
{
    if (size_refused(width, height))
        return nullptr;
    return file_save_open(name, "wb");
}

static int write_netpbm(const char *name, const char *magic, const uint8_t *samples, int channels,
                        int32_t width, int32_t height)
{
    Stream *out = open_image_output(name, width, height);
    if (!out)
        return 0;
    size_t count = (size_t)width * (size_t)height * (size_t)channels;
    int ok = file_printf(out, "%s\n%d %d\n255\n", magic, width, height) > 0 &&
             file_write(out, samples, count) == count;
    return file_save_close(out, ok);
}

int image_write_ppm(const char *name, const uint8_t *rgb, int32_t width, int32_t height)
{
    return write_netpbm(name, "P6", rgb, 3, width, height);
}

int image_write_pgm(const char *name, const uint8_t *grey, int32_t width, int32_t height)
{
    return write_netpbm(name, "P5", grey, 1, width, height);
}

int image_write_predictive(const char *name, const uint8_t *pixels, int32_t width, int32_t height,
                           int channels)
{
    if (channels != 3 && channels != 4)
        return 0;
    Stream *out = open_image_output(name, width, height);
    if (!out)
        return 0;
    int ok = file_printf(out, "%s\n%d %d\n", channels == 4 ? "K7" : "K6", width, height) > 0;
    const size_t row_bytes = (size_t)width * (size_t)channels;
    uint8_t *row = (uint8_t *)mem_alloc(row_bytes);
    for (int32_t y = 0; y < height && ok; y++) {
        for (int32_t x = 0; x < width; x++)
            for (int c = 0; c < channels; c++) {
                size_t at = (size_t)x * (size_t)channels + (size_t)c;
                row[at] = (uint8_t)(pixels[(size_t)y * row_bytes + at] -
                                    predict(pixels, width, channels, x, y, c));
            }
        ok = file_write(out, row, row_bytes) == row_bytes;
    }
    free(row);
    return file_save_close(out, ok);
}
