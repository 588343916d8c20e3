// Images: PPM, PGM and the predictive "K6"/"K7" format, the MIP chains textures are made from,
// and (in image_png.cpp) PNG through libpng.
//
// Pixels are 8 bits a channel, rows from the top, channels R, G, B, A. An image with MIP chain
// keeps every level in one block, each max(1, w/2) by max(1, h/2) of the one before, down to 1 by 1.
// Readers return blocks from mem_alloc that the caller frees, or null on failure.
#pragma once

#include "services/files/file_layer.h"

#include <stddef.h>
#include <stdint.h>

enum {
    IMAGE_SIDE_MAX = 16384, // larger sides are refused as damaged rather than allocated
    IMAGE_MIP_MAX_ALPHA = 1, // MIP option: a level takes the greatest alpha, not the mean
};

// Bytes of a block with the whole chain below a w x h level; 0 when a side is out of range.
size_t image_chain_bytes(int32_t width, int32_t height, int channels);
int image_size_ok(int32_t width, int32_t height);

// From the start of a stream: "P3"/"P6" PPM or "K6"/"K7" read as RGB; with MIP chain.
uint8_t *image_read_rgb(Stream *stream, int32_t *width, int32_t *height);
// After the magic: RGB with MIP chain.
uint8_t *image_read_ppm(const char *magic, Stream *stream, int32_t *width, int32_t *height);
// After the magic: channels (3 or 4) with MIP chain; a K6 read with 4 has alpha 0.
uint8_t *image_read_predictive(const char *magic, Stream *stream, int channels, int32_t *width,
                               int32_t *height);
// From the start of a stream: "P5"/"P2" grey, no chain.
uint8_t *image_read_pgm(Stream *stream, int32_t *width, int32_t *height);

// Writes the level below the given w x h level right after it; returns where it starts.
uint8_t *image_mip_next_level(uint8_t *pixels, int32_t width, int32_t height, int channels,
                              int options);
void image_mip_chain(uint8_t *pixels, int32_t width, int32_t height, int channels, int options);
void image_mip_chain_rgb(uint8_t *pixels, int32_t width, int32_t height);
void image_mip_chain_rgba(uint8_t *pixels, int32_t width, int32_t height);

// Writers of top-first rows; 1 / 0, the reason logged. Names are file layer names.
int image_write_ppm(const char *name, const uint8_t *rgb, int32_t width, int32_t height);
int image_write_pgm(const char *name, const uint8_t *grey, int32_t width, int32_t height);
// "K6" for 3 channels, "K7" for 4.
int image_write_predictive(const char *name, const uint8_t *pixels, int32_t width, int32_t height,
                           int channels);

// PNG, in image_png.cpp.

// Textures: 3 or 4 channels with MIP chain; text chunks "[mip_max_alpha]" and "[mip_custom]"
// choose the filter or give the smaller levels in the file's lower third.
uint8_t *image_png_read(const char *name, int32_t *width, int32_t *height, int32_t *channels);
// Heights: 16-bit grey samples in native byte order.
uint16_t *image_png_read_grey16(const char *name, int32_t *width, int32_t *height);
// Fonts: RGBA with room for the chain, which the caller fills; PNG, else "K6"/"K7".
uint8_t *image_load_rgba(const char *name, int32_t *width, int32_t *height);

// rgb holds the bottom row first, as read back from the screen.
int image_png_write_rgb(const char *name, const uint8_t *rgb, int32_t width, int32_t height);
int image_png_write_grey16(const char *name, const uint16_t *samples, int32_t width, int32_t height);
// Top-first rows of 1 (grey), 2 (grey, alpha), 3 or 4 channels; text, when given, goes into a
// text chunk (the MIP options above).
int image_png_write(const char *name, const uint8_t *pixels, int32_t width, int32_t height,
                    int channels, const char *text);
