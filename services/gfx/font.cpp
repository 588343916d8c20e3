// Bitmap fonts: cutting glyph cells from marked atlas images, laying out, drawing and rendering text.
//
// An atlas says its own layout with one marker colour, that of its top-left pixel. Glyphs sit
// in horizontal bands: a band begins at the top or at a row whose first pixel is marked, and a
// cell within it ends at the next marked pixel of the band's top row. The characters take the
// cells in order; once the next cell would run to the right edge, the band is used up and the
// next character starts the band below (after the last band, the first again), so the space
// after a band's last marker is never a glyph. The first cell of a band may reach the edge: an
// atlas without markers is one glyph. An artist thus sets every glyph's width by hand, and a
// glyph is as wide, in text heights, as its cell is wide for its band's height. The marker
// pixels are made transparent once read.
#include "services/gfx/font.h"

#include "services/gfx/image.h"

#include <GL/gl.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

Font font_main;              // built at start-up, kept for the run
Font font_numbers;           // likewise
Font font_numbers_condensed; // likewise

static const float default_advance = 2.0f / 3.0f;
static const int space = ' ';
static const int hyphen = '-';
static const char digit_characters[] = "0123456789";

static void font_clear(Font *font)
{
    font->texture = 0;
    font->pixels = nullptr;
    font->width = font->height = 0;
    memset(font->glyphs, 0, sizeof font->glyphs);
    for (float &advance : font->advances)
        advance = default_advance;
}

static const uint8_t *pixel_at(const uint8_t *rgba, int32_t width, int32_t x, int32_t y)
{
    return rgba + ((size_t)y * (size_t)width + (size_t)x) * 4;
}

struct AtlasScan {
    const uint8_t *pixels;
    int32_t width;
    int32_t height;
    uint8_t marker[4];
};

static int marked(const AtlasScan *scan, int32_t x, int32_t y)
{
    return memcmp(pixel_at(scan->pixels, scan->width, x, y), scan->marker, 4) == 0;
}

// The first marked x after `after` in row y, else the width.
static int32_t next_cell_edge(const AtlasScan *scan, int32_t after, int32_t y)
{
    int32_t x = after + 1;
    while (x < scan->width && !marked(scan, x, y))
        x++;
    return x < scan->width ? x : scan->width;
}

// The first marked row after `after` in column 0, else the height.
static int32_t next_band_edge(const AtlasScan *scan, int32_t after)
{
    int32_t y = after + 1;
    while (y < scan->height && !marked(scan, 0, y))
        y++;
    return y < scan->height ? y : scan->height;
}

static void scan_cells(Font *font, const AtlasScan *scan, const char *characters)
{
    int32_t w = scan->width, h = scan->height;
    int32_t x_start = 0, y_start = 0;
    int32_t x_end = next_cell_edge(scan, 0, 0);
    int32_t y_end = next_band_edge(scan, 0);
    for (const unsigned char *c = (const unsigned char *)characters; *c; c++) {
        if (x_end == w) {
            y_start = y_end == h ? 0 : y_end;
            x_start = 0;
            x_end = next_cell_edge(scan, 0, y_start);
            y_end = next_band_edge(scan, y_start);
        }
        float *glyph = font->glyphs[*c];
        glyph[0] = (float)x_start / (float)w;
        glyph[1] = (float)y_start / (float)h;
        glyph[2] = (float)x_end / (float)w;
        glyph[3] = (float)y_end / (float)h;
        font->advances[*c] = (float)(x_end - x_start) / (float)(y_end - y_start);
        x_start = x_end;
        x_end = next_cell_edge(scan, x_start, y_start);
    }
}

// Markers become transparent white, so they neither show nor darken filtered edges. The
// reference pixel goes last: every comparison needs it.
static void clear_markers(const AtlasScan *scan, uint8_t *pixels)
{
    static const uint8_t clear[4] = {255, 255, 255, 0};
    for (int32_t y = 0; y < scan->height; y++) {
        if (y != 0 && !marked(scan, 0, y))
            continue;
        for (int32_t x = 1; x < scan->width; x++)
            if (marked(scan, x, y))
                memcpy(pixels + ((size_t)y * (size_t)scan->width + (size_t)x) * 4, clear, 4);
        if (y != 0)
            memcpy(pixels + (size_t)y * (size_t)scan->width * 4, clear, 4);
    }
    memcpy(pixels, clear, 4);
}

void font_build(Font *font, const char *file_name, const char *characters)
{
    font_clear(font);
    int32_t width = 0, height = 0;
    uint8_t *pixels = image_load_rgba(file_name, &width, &height);
    if (!pixels)
        return;
    AtlasScan scan = {pixels, width, height, {}};
    memcpy(scan.marker, pixels, 4);
    scan_cells(font, &scan, characters);
    font->advances[space] = font->advances[hyphen];
    clear_markers(&scan, pixels);
    image_mip_chain_rgba(pixels, width, height);
    font->pixels = pixels;
    font->width = width;
    font->height = height;
}

void font_init_all(void)
{
    char printable[95];
    for (int c = '!'; c <= '~'; c++)
        printable[c - '!'] = (char)c;
    printable[94] = 0;
    font_build(&font_main, "@font.png", printable);
    if (font_main.pixels) {
        font_main.texture = tex_create(font_main.pixels, font_main.width, font_main.height, 4);
        free(font_main.pixels);
        font_main.pixels = nullptr;
    }
    // Built again (a new window), the digit fonts let go of their old atlases.
    free(font_numbers.pixels);
    free(font_numbers_condensed.pixels);
    font_build(&font_numbers, "@numbers.png", digit_characters);
    font_build(&font_numbers_condensed, "@numbers-condensed.png", digit_characters);
}

// The pen of the layout rules; returns 1 when c is a glyph drawn at the pen before it moves on.
struct Pen {
    float x;
    float y; // of the line's bottom; each line feed takes it one unit lower
};

static int pen_step(const Font *font, Pen *pen, unsigned char c)
{
    if (c == '\t') {
        float tab = 8 * font->advances[space];
        pen->x = tab * floorf(pen->x / tab) + tab;
        return 0;
    }
    if (c == '\n') {
        pen->x = 0;
        pen->y -= 1;
        return 0;
    }
    if (c == '\r') {
        pen->x = 0;
        return 0;
    }
    pen->x += font->advances[c];
    return 1;
}

float font_width(const Font *font, const char *text)
{
    Pen pen = {0, 0};
    for (const unsigned char *c = (const unsigned char *)text; *c; c++)
        pen_step(font, &pen, *c);
    return pen.x;
}

float font_text_width(const char *text)
{
    return font_width(&font_main, text);
}

void font_draw_text(float r, float g, float b, float a, const char *text)
{
    if (!font_main.texture)
        return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBindTexture(GL_TEXTURE_2D, font_main.texture);
    glColor4f(r, g, b, a);
    glBegin(GL_QUADS);
    Pen pen = {0, 0};
    for (const unsigned char *c = (const unsigned char *)text; *c; c++) {
        float x = pen.x, y = pen.y;
        if (!pen_step(&font_main, &pen, *c))
            continue;
        const float *glyph = font_main.glyphs[*c];
        if (glyph[0] == glyph[2])
            continue;
        float right = x + font_main.advances[*c];
        glTexCoord2f(glyph[0], glyph[1]);
        glVertex2f(x, y + 1);
        glTexCoord2f(glyph[0], glyph[3]);
        glVertex2f(x, y);
        glTexCoord2f(glyph[2], glyph[3]);
        glVertex2f(right, y);
        glTexCoord2f(glyph[2], glyph[1]);
        glVertex2f(right, y + 1);
    }
    glEnd();
}

void font_draw_text_white(const char *text)
{
    font_draw_text(1, 1, 1, 1, text);
}

void font_draw_text_shadowed(float r, float g, float b, float a, const char *text)
{
    if (!font_main.texture)
        return;
    glPushMatrix();
    glTranslatef(1.0f / 16, -1.0f / 16, 0);
    font_draw_text(0, 0, 0, a / 2, text);
    glPopMatrix();
    font_draw_text(r, g, b, a, text);
}

void font_draw_text_white_shadowed(const char *text)
{
    font_draw_text_shadowed(1, 1, 1, 1, text);
}

// Draws with the origin moved right by dx, shadowed or not.
static void draw_moved(float dx, int shadowed, float r, float g, float b, float a, const char *text)
{
    if (!font_main.texture)
        return;
    glPushMatrix();
    glTranslatef(dx, 0, 0);
    if (shadowed)
        font_draw_text_shadowed(r, g, b, a, text);
    else
        font_draw_text(r, g, b, a, text);
    glPopMatrix();
}

void font_draw_text_centred(float r, float g, float b, float a, float x0, float x1, const char *text)
{
    draw_moved(((x1 - x0) - font_text_width(text)) / 2 + x0, 0, r, g, b, a, text);
}

void font_draw_text_centred_shadowed(float r, float g, float b, float a, float x0, float x1,
                                     const char *text)
{
    draw_moved(((x1 - x0) - font_text_width(text)) / 2 + x0, 1, r, g, b, a, text);
}

void font_draw_text_right_shadowed(float r, float g, float b, float a, float x, const char *text)
{
    draw_moved(x - font_text_width(text), 1, r, g, b, a, text);
}

// A glyph's cell in the font image's pixels. The fractions were made from whole pixels, so
// rounding gives those pixels back where truncation could land one short.
struct GlyphBox {
    int32_t x0, y0, x1, y1;
};

static GlyphBox glyph_box(const Font *font, unsigned char c)
{
    const float *glyph = font->glyphs[c];
    GlyphBox box;
    box.x0 = (int32_t)lroundf(glyph[0] * (float)font->width);
    box.y0 = (int32_t)lroundf(glyph[1] * (float)font->height);
    box.x1 = (int32_t)lroundf(glyph[2] * (float)font->width);
    box.y1 = (int32_t)lroundf(glyph[3] * (float)font->height);
    return box;
}

static void text_box_size(const Font *font, const char *text, int32_t *width, int32_t *height)
{
    *width = *height = 0;
    for (const unsigned char *c = (const unsigned char *)text; *c; c++) {
        GlyphBox box = glyph_box(font, *c);
        *width += box.x1 - box.x0;
        if (box.y1 - box.y0 > *height)
            *height = box.y1 - box.y0;
    }
}

static uint8_t blend_channel(float source, float alpha, uint8_t destination)
{
    float value = 255 * (source * alpha + destination / 255.0f * (1 - alpha));
    return (uint8_t)(value < 0 ? 0 : value > 255 ? 255 : value);
}

static void blend_glyph(const Font *font, GlyphBox box, int32_t left, int32_t top, uint8_t *pixels,
                        int32_t width, int32_t height, const float colour[4])
{
    for (int32_t fy = box.y0; fy < box.y1; fy++) {
        int32_t y = top + (fy - box.y0);
        if (fy < 0 || fy >= font->height || y < 0 || y >= height)
            continue;
        for (int32_t fx = box.x0; fx < box.x1; fx++) {
            int32_t x = left + (fx - box.x0);
            if (fx < 0 || fx >= font->width || x < 0 || x >= width)
                continue;
            const uint8_t *glyph = pixel_at(font->pixels, font->width, fx, fy);
            uint8_t *out = pixels + ((size_t)y * (size_t)width + (size_t)x) * 4;
            float alpha = glyph[3] / 255.0f * colour[3];
            for (int channel = 0; channel < 3; channel++)
                out[channel] = blend_channel(glyph[channel] / 255.0f * colour[channel], alpha,
                                             out[channel]);
            out[3] = blend_channel(alpha, alpha, out[3]);
        }
    }
}

void font_render_to_image(uint8_t *pixels, int32_t width, int32_t height, float r, float g, float b,
                          float a, const char *text)
{
    if (!font_numbers.pixels || !pixels || !text)
        return;
    const Font *font = &font_numbers;
    int32_t text_width, text_height;
    text_box_size(font, text, &text_width, &text_height);
    if (9 * width / 8 < text_width && font_numbers_condensed.pixels) {
        font = &font_numbers_condensed;
        text_box_size(font, text, &text_width, &text_height);
    }
    const float colour[4] = {r, g, b, a};
    int32_t x = width / 2 - text_width / 2;
    int32_t y = height / 2 - text_height / 2;
    for (const unsigned char *c = (const unsigned char *)text; *c; c++) {
        GlyphBox box = glyph_box(font, *c);
        blend_glyph(font, box, x, y, pixels, width, height, colour);
        x += box.x1 - box.x0;
    }
}
