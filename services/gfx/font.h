// Bitmap fonts: glyphs cut from an atlas image by marker pixels, text measured and drawn in
// units of the text height, and numbers rendered into images for the plates.
#pragma once

#include "services/gfx/texture.h"

#include <stdint.h>

struct Font {
    TextureId texture; // 0 until uploaded
    uint8_t *pixels;   // RGBA with MIP chain, rows from the top; null when not loaded or uploaded
    int32_t width;
    int32_t height;
    float glyphs[256][4]; // s0, t0, s1, t1 by byte: the cell as fractions, t growing downward
    float advances[256];  // cell width / cell height
};

// For the whole run, built at start-up.
extern Font font_main;              // "@font.png", "!" to "~"; uploaded, its pixels freed
extern Font font_numbers;           // "@numbers.png", digits; kept as pixels for the plates
extern Font font_numbers_condensed; // "@numbers-condensed.png"; for numbers too wide otherwise

void font_init_all(void);

// Clears the font, then cuts the characters' cells from the image in file_name; a font whose
// image cannot be read stays empty (no pixels, every advance 2/3).
void font_build(Font *font, const char *file_name, const char *characters);

// Measured and drawn by the same rules: a tab moves to the next multiple of 8 spaces, a line
// feed starts a line one unit lower, a carriage return goes back to its start.
float font_width(const Font *font, const char *text); // x at the text's end
float font_text_width(const char *text);              // in the main font

// In the main font at the current origin, the first line from y = 0 to y = 1; blending and
// texturing stay on afterwards.
void font_draw_text(float r, float g, float b, float a, const char *text);
void font_draw_text_white(const char *text);
// A black shadow of half the alpha, 1/16 right and down, under the text.
void font_draw_text_shadowed(float r, float g, float b, float a, const char *text);
void font_draw_text_white_shadowed(const char *text);
void font_draw_text_centred(float r, float g, float b, float a, float x0, float x1, const char *text);
void font_draw_text_centred_shadowed(float r, float g, float b, float a, float x0, float x1,
                                     const char *text);
void font_draw_text_right_shadowed(float r, float g, float b, float a, float x, const char *text);

// Blends a number centred into an RGBA image (rows from the top) in the numbers font, or in
// the condensed one when that would be wider than 9/8 of the image.
void font_render_to_image(uint8_t *pixels, int32_t width, int32_t height, float r, float g, float b,
                          float a, const char *text);
