// The sample fonts, rendered from the DejaVu faces with FreeType (in the data tool only), and
// text rendering for the other sample images.
#pragma once

#include <stdint.h>

// The faces the tool draws with; Debian's fonts-dejavu-core installs them.
inline constexpr char SAMPLE_FACE_REGULAR[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr char SAMPLE_FACE_BOLD[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// "font.png", "numbers.png" and "numbers-condensed.png" in folder; 1 / 0, the reason logged.
int sample_write_fonts(const char *folder);

// Blends text over an RGBA image (rows from the top) in colour, with its baseline at row
// baseline and its pen starting at x; glyph height pixel_size, widths times x_scale.
// The pen's end, or -1 when the face cannot be read.
int32_t sample_draw_text(uint8_t *rgba, int32_t width, int32_t height, const char *face_file,
                         float pixel_size, float x_scale, float x, int32_t baseline,
                         const char *text, const uint8_t colour[4]);

// The width in pixels that sample_draw_text would take; -1 when the face cannot be read.
float sample_text_width(const char *face_file, float pixel_size, float x_scale, const char *text);
