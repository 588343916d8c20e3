// The sample fonts: glyph atlases rendered from DejaVu with FreeType, laid out by the marker rules
// the game's font loader reads.
//
// Glyphs go into bands of one height, each in a cell as wide as its advance (widened where the
// glyph's ink comes nearer its edges than the atlas's clear columns allow); a marker starts
// every cell but a band's first, another follows a band's last glyph (the rest of the row is
// never a cell), and a marker in the first column starts each band below the first. A marker
// row under the last band keeps the rows left over out of its height.
//
// Ink is white with the coverage as alpha over transparent white, so filtering never darkens
// the edges; the marker colour is opaque magenta, which no glyph pixel can be.
#include "tools/sample_fonts.h"

#include "platform/kova.h"
#include "services/files/file_layer.h"
#include "tools/data_image.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

static const uint8_t marker_colour[4] = {255, 0, 255, 255};
static const uint8_t ink_colour[4] = {255, 255, 255, 255};

struct Face {
    FT_Library library;
    FT_Face face;
    float x_scale;
};

static void face_close(Face *face)
{
    if (face->face)
        FT_Done_Face(face->face);
    if (face->library)
        FT_Done_FreeType(face->library);
    *face = {};
}

static int face_open(Face *face, const char *file, float x_scale)
{
    *face = {};
    face->x_scale = x_scale;
    if (FT_Init_FreeType(&face->library) != 0 || FT_New_Face(face->library, file, 0, &face->face) != 0) {
        kova_log("Can't read the font face '%.900s' (Debian package fonts-dejavu-core)\n", file);
        face_close(face);
        return 0;
    }
    return 1;
}

static void face_size(Face *face, float pixel_size)
{
    FT_Set_Char_Size(face->face, 0, (FT_F26Dot6)lroundf(pixel_size * 64), 72, 72);
}

// Loads and renders c with the pen's fraction of a pixel; its advance in pixels, or -1.
static float glyph_load(Face *face, unsigned char c, float pen_fraction)
{
    FT_Matrix matrix = {(FT_Fixed)lroundf(face->x_scale * 65536), 0, 0, 0x10000};
    FT_Vector delta = {(FT_Pos)lroundf(pen_fraction * 64), 0};
    FT_Set_Transform(face->face, &matrix, &delta);
    if (FT_Load_Char(face->face, c, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0)
        return -1;
    return (float)face->face->glyph->advance.x / 64.0f;
}

struct Canvas {
    uint8_t *rgba;
    int32_t width;
    int32_t height;
    int32_t clip_left; // columns blended: clip_left .. clip_right - 1
    int32_t clip_right;
};

// The loaded glyph over the canvas with its origin at (origin_x, baseline).
static void glyph_blend(const Canvas *canvas, const FT_GlyphSlot slot, int32_t origin_x,
                        int32_t baseline, const uint8_t colour[4])
{
    const FT_Bitmap *bitmap = &slot->bitmap;
    for (unsigned row = 0; row < bitmap->rows; row++) {
        int32_t y = baseline - slot->bitmap_top + (int32_t)row;
        if (y < 0 || y >= canvas->height)
            continue;
        const uint8_t *coverage = bitmap->buffer + (ptrdiff_t)row * bitmap->pitch;
        for (unsigned column = 0; column < bitmap->width; column++) {
            int32_t x = origin_x + slot->bitmap_left + (int32_t)column;
            if (x < canvas->clip_left || x >= canvas->clip_right || coverage[column] == 0)
                continue;
            uint8_t *out = canvas->rgba + ((size_t)y * (size_t)canvas->width + (size_t)x) * 4;
            float alpha = coverage[column] / 255.0f * colour[3] / 255.0f;
            for (int channel = 0; channel < 3; channel++)
                out[channel] = (uint8_t)lroundf(colour[channel] * alpha + out[channel] * (1 - alpha));
            out[3] = (uint8_t)lroundf(255 * alpha + out[3] * (1 - alpha));
        }
    }
}

static float draw_run(Face *face, const Canvas *canvas, float x, int32_t baseline,
                      const char *text, const uint8_t colour[4])
{
    for (const unsigned char *c = (const unsigned char *)text; *c; c++) {
        float whole = floorf(x);
        float advance = glyph_load(face, *c, x - whole);
        if (advance < 0)
            continue;
        if (canvas)
            glyph_blend(canvas, face->face->glyph, (int32_t)whole, baseline, colour);
        x += advance;
    }
    return x;
}

int32_t sample_draw_text(uint8_t *rgba, int32_t width, int32_t height, const char *face_file,
                         float pixel_size, float x_scale, float x, int32_t baseline,
                         const char *text, const uint8_t colour[4])
{
    Face face;
    if (!face_open(&face, face_file, x_scale))
        return -1;
    face_size(&face, pixel_size);
    Canvas canvas = {rgba, width, height, 0, width};
    float end = draw_run(&face, &canvas, x, baseline, text, colour);
    face_close(&face);
    return (int32_t)lroundf(end);
}

float sample_text_width(const char *face_file, float pixel_size, float x_scale, const char *text)
{
    Face face;
    if (!face_open(&face, face_file, x_scale))
        return -1;
    face_size(&face, pixel_size);
    float end = draw_run(&face, nullptr, 0, 0, text, ink_colour);
    face_close(&face);
    return end;
}

struct AtlasSpec {
    const char *name;
    const char *face_file;
    float x_scale;
    const char *characters;
    int32_t width; // 0: one band as wide as its glyphs and the marker after them
    int32_t height;
    int32_t band_height;
    float em;       // glyph size, in band heights
    float baseline; // from the band's top, in band heights
    // Clear columns kept between a glyph's ink and its cell's left and right edges: a cell is
    // widened where the glyph's own bearings leave less.
    int32_t pad_left, pad_right;
};

static void put_pixel(uint8_t *rgba, int32_t width, int32_t x, int32_t y, const uint8_t colour[4])
{
    memcpy(rgba + ((size_t)y * (size_t)width + (size_t)x) * 4, colour, 4);
}

// Draws the glyphs band after band, each band ending with a marker after its last glyph;
// 0 when they do not fit.
static int draw_glyphs(Face *face, const AtlasSpec *spec, int32_t width, uint8_t *rgba)
{
    int32_t top = 0;
    float pen = 0;
    int32_t left = 0;
    for (const unsigned char *c = (const unsigned char *)spec->characters; *c; c++) {
        float advance = glyph_load(face, *c, 0);
        float extra_left = 0, extra_right = 0;
        if (advance <= 0) {
            advance = 1;
        } else {
            const FT_GlyphSlot slot = face->face->glyph;
            float ink_right = (float)(slot->bitmap_left + (int32_t)slot->bitmap.width);
            extra_left = fmaxf(0.0f, (float)(spec->pad_left - slot->bitmap_left));
            extra_right = fmaxf(0.0f, (float)spec->pad_right - (advance - ink_right));
        }
        float cell = extra_left + advance + extra_right;
        if (left > 0 && lroundf(pen + cell) >= width) {
            put_pixel(rgba, width, left, top, marker_colour);
            top += spec->band_height;
            pen = 0;
            left = 0;
            if (top + spec->band_height > spec->height)
                break;
            put_pixel(rgba, width, 0, top, marker_colour);
        }
        float origin = pen + extra_left, whole = floorf(origin);
        glyph_load(face, *c, origin - whole);
        int32_t right = (int32_t)lroundf(pen + cell);
        if (advance > 1) {
            // The pen's fraction moves the ink by up to a pixel: keep the clear columns whole.
            const FT_GlyphSlot slot = face->face->glyph;
            int32_t shift = left + spec->pad_left - ((int32_t)whole + slot->bitmap_left);
            if (shift > 0)
                whole += (float)shift;
            int32_t ink_end = (int32_t)whole + slot->bitmap_left + (int32_t)slot->bitmap.width;
            if (right < ink_end + spec->pad_right)
                right = ink_end + spec->pad_right;
        }
        if (right <= left)
            right = left + 1;
        Canvas canvas = {rgba, width, spec->height, left, right};
        int32_t baseline = top + (int32_t)lroundf((float)spec->band_height * spec->baseline);
        glyph_blend(&canvas, face->face->glyph, (int32_t)whole, baseline, ink_colour);
        if (left > 0)
            put_pixel(rgba, width, left, top, marker_colour);
        pen = fmaxf(pen + cell, (float)right);
        left = right;
    }
    if (top + spec->band_height > spec->height || left >= width) {
        kova_log("The glyphs of '%s' do not fit in %dx%d pixels\n", spec->name, width, spec->height);
        return 0;
    }
    put_pixel(rgba, width, left, top, marker_colour);
    if (top + spec->band_height < spec->height)
        put_pixel(rgba, width, 0, top + spec->band_height, marker_colour);
    put_pixel(rgba, width, 0, 0, marker_colour);
    return 1;
}

static int write_atlas(const char *folder, const AtlasSpec *spec)
{
    Face face;
    if (!face_open(&face, spec->face_file, spec->x_scale))
        return 0;
    face_size(&face, (float)spec->band_height * spec->em);
    int32_t width = spec->width;
    if (!width) {
        float total = 0;
        for (const unsigned char *c = (const unsigned char *)spec->characters; *c; c++) {
            float advance = glyph_load(&face, *c, 0);
            total += advance > 0 ? advance : 1;
        }
        width = (int32_t)ceilf(total) + 2;
    }
    std::vector<uint8_t> rgba((size_t)width * (size_t)spec->height * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = rgba[i + 1] = rgba[i + 2] = 255;
        rgba[i + 3] = 0;
    }
    int ok = draw_glyphs(&face, spec, width, rgba.data());
    face_close(&face);
    char *base = file_join_path(folder, "/");
    char *path = base ? file_join_path(base, spec->name) : nullptr;
    DataImage image = {rgba.data(), width, spec->height, 4, nullptr};
    ok = ok && path && data_write_image(path, &image, DATA_IMAGE_PNG);
    free(base);
    free(path);
    return ok;
}

int sample_write_fonts(const char *folder)
{
    char printable[95];
    for (int c = '!'; c <= '~'; c++)
        printable[c - '!'] = (char)c;
    printable[94] = 0;
    // The text font's ink, from 1638 units of 2048 above the baseline ("`") to 483 below it
    // ("_"), fills its band but for text_pad clear rows at the top and the bottom, and every
    // glyph keeps clear columns beside it: the texture's coarser levels, which drawing small text
    // reads, then never blend in a neighbouring cell's ink. Three on the right keep the last
    // glyph's drop shadow (a sixteenth of the height) on a window it is right-aligned to. The
    // digits have no descent and are drawn larger, centred in their band.
    // Half a row more each side takes up the rounding of the baseline and the ink's soft edge.
    const int32_t band = 64, text_pad = 4;
    const float ink = (float)(band - 2 * text_pad - 1) / (float)band / 2121.0f;
    const AtlasSpec atlases[] = {
        {"font.png", SAMPLE_FACE_REGULAR, 1.0f, printable, 512, 512, band, 2048.0f * ink,
         ((float)text_pad + 0.5f) / (float)band + 1638.0f * ink, 2, 3},
        {"numbers.png", SAMPLE_FACE_BOLD, 1.0f, "0123456789", 0, 96, 96, 0.95f, 0.86f, 0, 0},
        {"numbers-condensed.png", SAMPLE_FACE_BOLD, 0.6f, "0123456789", 0, 96, 96, 0.95f, 0.86f,
         0, 0},
    };
    for (const AtlasSpec &atlas : atlases)
        if (!write_atlas(folder, &atlas))
            return 0;
    return 1;
}
