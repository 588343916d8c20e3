// The sample HUD images, drawn from simple shapes with 4 x 4 samples a pixel, and text in DejaVu.
//
// The tachometer's marks follow the needle's rule: 0 rpm at 135 degrees left of straight up,
// 16000 rpm at 135 degrees right. The shifter is a 3 x 3 grid, gear g (0 = first) in column
// g mod 3 of row g / 3. The pitboard's face lies in the rows the HUD shows (3/16 to 7/8 of the
// height), with room on the left for the rider's number and the lap lines.
#include "tools/sample_hud.h"

#include "services/files/file_layer.h"
#include "tools/data_image.h"
#include "tools/sample_fonts.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <vector>

// Paints five independent images in memory and encodes each to its own file. Every writer starts
// from a filled Picture, layers shapes over it back to front with fill and text with centred_text,
// or sets pixels directly, and hands the result to write_picture. Drawing order matters because
// later layers cover or tint earlier ones. Failures travel back as 0, and sample_write_hud stops
// at the first one, leaving the files already written in place.
static const float pi = 3.14159265358979f;

// Four bytes a pixel, rows from the top, so y grows downward. The size of rgba must stay width x
// height x 4, since fill and the text drawing index it by those dimensions.
struct Picture {
    std::vector<uint8_t> rgba;
    int32_t width;
    int32_t height;
};

static Picture picture_new(int32_t width, int32_t height, const uint8_t fill[4])
{
    Picture picture = {std::vector<uint8_t>((size_t)width * (size_t)height * 4), width, height};
    for (size_t i = 0; i < picture.rgba.size(); i += 4)
        for (int c = 0; c < 4; c++)
            picture.rgba[i + c] = fill[c];
    return picture;
}

// Blends colour over the pixels, weighted by the share of each pixel's 16 samples inside.
template <typename Inside> static void fill(Picture *picture, const uint8_t colour[4], Inside inside)
{
    for (int32_t y = 0; y < picture->height; y++)
        for (int32_t x = 0; x < picture->width; x++) {
            int hits = 0;
            // The samples sit at 0.125, 0.375, 0.625 and 0.875 of the pixel along both axes. A
            // shape whose edges lie on whole numbers therefore covers pixels fully or not at all
            // and stays crisp.
            for (int sy = 0; sy < 4; sy++)
                for (int sx = 0; sx < 4; sx++)
                    hits += inside(x + (sx + 0.5f) / 4, y + (sy + 0.5f) / 4) ? 1 : 0;
            if (hits == 0)
                continue;
            uint8_t *out = &picture->rgba[((size_t)y * (size_t)picture->width + (size_t)x) * 4];
            // With 8 of 16 samples inside and a colour alpha of 220, the weight is 0.5 x 0.863 =
            // 0.431.
            float alpha = hits / 16.0f * colour[3] / 255.0f;
            for (int c = 0; c < 3; c++)
                out[c] = (uint8_t)lroundf(colour[c] * alpha + out[c] * (1 - alpha));
            // Opacity builds up toward 255: an opaque colour covering half a clear pixel gives
            // 128, while anything drawn over an opaque pixel leaves it opaque.
            out[3] = (uint8_t)lroundf(255 * alpha + out[3] * (1 - alpha));
        }
}

// Projects the point onto the line through a and b, then clamps the position to the segment, which
// gives thick lines round ends. The two ends must differ, or the division is by zero.
static float distance_to_segment(float px, float py, float ax, float ay, float bx, float by)
{
    float dx = bx - ax, dy = by - ay;
    float t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy);
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return hypotf(px - (ax + t * dx), py - (ay + t * dy));
}

// The dial angle of an engine speed, clockwise from straight up.
static float dial_angle(float rpm)
{
    // For example, 13000 rpm gives 0.609 - 0.375 = 0.234 of a turn, about 84 degrees to the right;
    // 8000 rpm points straight up.
    return (rpm * 0.75f / 16000 - 0.375f) * 2 * pi;
}

static int write_picture(const char *folder, const char *name, const Picture *picture,
                         int channels, DataImageFormat format)
{
    // Declared outside the branch because data may point into it until the image is written.
    std::vector<uint8_t> pixels;
    const uint8_t *data = picture->rgba.data();
    if (channels == 3) {
        for (size_t i = 0; i < picture->rgba.size(); i += 4)
            pixels.insert(pixels.end(), &picture->rgba[i], &picture->rgba[i] + 3);
        data = pixels.data();
    }
    // A failed join leaves path null, which makes the result 0; free accepts null, so both strings
    // are released on every path.
    char *base = file_join_path(folder, "/");
    char *path = base ? file_join_path(base, name) : nullptr;
    DataImage image = {data, picture->width, picture->height, channels, nullptr};
    int ok = path && data_write_image(path, &image, format);
    free(base);
    free(path);
    return ok;
}

// Text centred on (cx, the baseline) in bold.
static int centred_text(Picture *picture, float size, float cx, int32_t baseline, const char *text,
                        const uint8_t colour[4])
{
    // A negative width signals failure, and then nothing is drawn.
    float width = sample_text_width(SAMPLE_FACE_BOLD, size, 1, text);
    return width >= 0 && sample_draw_text(picture->rgba.data(), picture->width, picture->height,
                                          SAMPLE_FACE_BOLD, size, 1, cx - width / 2, baseline,
                                          text, colour) >= 0;
}

static int write_tach(const char *folder)
{
    static const uint8_t clear[4] = {0, 0, 0, 0};
    static const uint8_t rim[4] = {190, 190, 200, 255};
    static const uint8_t face[4] = {24, 24, 28, 220};
    static const uint8_t red[4] = {220, 30, 20, 255};
    static const uint8_t white[4] = {255, 255, 255, 255};
    Picture dial = picture_new(256, 256, clear);
    const float c = 128;
    fill(&dial, rim, [&](float x, float y) { return hypotf(x - c, y - c) <= 126; });
    // The smaller disc leaves a rim 6 pixels wide. Its alpha of 220 lets the rim colour through:
    // red becomes 24 x 0.863 + 190 x 0.137 = 47, and the dial stays opaque.
    fill(&dial, face, [&](float x, float y) { return hypotf(x - c, y - c) <= 120; });
    fill(&dial, red, [&](float x, float y) {
        float r = hypotf(x - c, y - c);
        // Passing x first and the upward distance second measures the angle clockwise from
        // straight up, the same convention as dial_angle, so the two can be compared directly.
        float a = atan2f(x - c, c - y);
        return r >= 104 && r <= 116 && a >= dial_angle(13000) && a <= dial_angle(16000);
    });
    int ok = 1;
    for (int k = 0; k <= 16; k++) {
        float a = dial_angle(1000.0f * k);
        float s = sinf(a), co = cosf(a);
        // Even thousands get a longer, thicker mark and a label; odd ones only a short mark. All
        // of them end at radius 116.
        float inner = k % 2 ? 104 : 94, half_width = k % 2 ? 1.5f : 2.5f;
        fill(&dial, white, [&](float x, float y) {
            return distance_to_segment(x, y, c + inner * s, c - inner * co, c + 116 * s,
                                       c - 116 * co) <= half_width;
        });
        if (k % 2 == 0) {
            char label[8];
            snprintf(label, sizeof label, "%d", k);
            // The 7 added rows lower the baseline so that the digits sit around the label's point.
            // For k = 8 the angle is 0, so the text is centred on x = 128 with its baseline at 128
            // - 78 + 7 = 57.
            ok = ok && centred_text(&dial, 20, c + 78 * s, (int32_t)lroundf(c - 78 * co + 7), label,
                                    white);
        }
    }
    ok = ok && centred_text(&dial, 13, c, 200, "x1000 rpm", white);
    return ok && write_picture(folder, "tach.png", &dial, 4, DATA_IMAGE_PNG);
}

static int write_shifter(const char *folder)
{
    static const uint8_t clear[4] = {0, 0, 0, 0};
    static const uint8_t plate[4] = {250, 200, 40, 235};
    static const uint8_t black[4] = {10, 10, 10, 255};
    Picture grid = picture_new(256, 256, clear);
    const float cell = 256.0f / 3;
    int ok = 1;
    for (int gear = 0; gear < 9; gear++) {
        // Gear 5, for example, falls in column 2 of row 1, centred at (213.3, 128), and is
        // labelled 6.
        float cx = (gear % 3 + 0.5f) * cell, cy = (gear / 3 + 0.5f) * cell;
        fill(&grid, plate, [&](float x, float y) { return hypotf(x - cx, y - cy) <= 36; });
        char label[4];
        snprintf(label, sizeof label, "%d", gear + 1);
        ok = ok && centred_text(&grid, 50, cx, (int32_t)lroundf(cy + 18), label, black);
    }
    return ok && write_picture(folder, "shifter.png", &grid, 4, DATA_IMAGE_PNG);
}

static int write_pitboard(const char *folder)
{
    static const uint8_t clear[4] = {0, 0, 0, 0};
    static const uint8_t frame[4] = {35, 35, 40, 255};
    static const uint8_t face[4] = {240, 238, 225, 255};
    static const uint8_t stripe[4] = {210, 40, 30, 255};
    Picture board = picture_new(256, 256, clear);
    // Rows 50 to 222 keep the board 2 pixels inside the visible rows, 48 to 224.
    fill(&board, frame, [](float x, float y) { return x >= 2 && x <= 254 && y >= 50 && y <= 222; });
    fill(&board, face, [](float x, float y) { return x >= 10 && x <= 246 && y >= 58 && y <= 214; });
    fill(&board, stripe, [](float x, float y) { return x >= 10 && x <= 246 && y >= 58 && y <= 66; });
    return write_picture(folder, "pitboard.png", &board, 4, DATA_IMAGE_PNG);
}

// Rolling hills: the ground's height in rows at column x.
static float hill_row(float x)
{
    // The result stays between 148 and 192; a larger value means lower ground.
    return 170 + 14 * sinf(x * 0.031f) + 8 * sinf(x * 0.083f + 1.3f);
}

// Dusk over the hills, dark and quiet, so that the menus drawn over it stay easy to read.
static int write_title(const char *folder)
{
    static const uint8_t sky[4] = {18, 26, 52, 255};
    static const uint8_t haze[3] = {78, 66, 84};
    Picture title = picture_new(256, 256, sky);
    for (int32_t y = 0; y < 256; y++)
        for (int32_t x = 0; x < 256; x++) {
            uint8_t *out = &title.rgba[((size_t)y * 256 + (size_t)x) * 4];
            // The blend reaches full haze at row 180 and holds there; without the clamp, the sky's
            // weight would turn negative further down.
            int32_t t = y < 180 ? y : 180;
            for (int c = 0; c < 3; c++)
                out[c] = (uint8_t)((sky[c] * (180 - t) + haze[c] * t) / 180);
        }
    static const uint8_t grass[4] = {26, 44, 28, 255};
    static const uint8_t dirt[4] = {58, 42, 32, 255};
    fill(&title, grass, [](float x, float y) { return y >= hill_row(x); });
    fill(&title, dirt, [](float x, float y) {
        // The track tilts against the hill line: it starts about 3 rows below it at the left edge
        // and 33 at the right, so it stays within the grass.
        float top = hill_row(x) + 18 + (x - 128) * 0.12f;
        return y >= top && y <= top + 16 + (256 - y) * 0.05f;
    });
    static const uint8_t shadow[4] = {6, 8, 16, 200};
    static const uint8_t light[4] = {140, 140, 152, 255};
    // The shadow goes first, 2 pixels right and down, so that the light text covers all but its
    // edge.
    int ok = centred_text(&title, 38, 130, 92, "RUTTMARK", shadow) &&
             centred_text(&title, 38, 128, 90, "RUTTMARK", light);
    return ok && write_picture(folder, "title.ppm", &title, 3, DATA_IMAGE_PPM);
}

// A soft clump of dirt with darker grains; the grains come from a fixed hash, not a generator.
static int write_roost(const char *folder)
{
    static const uint8_t clear[4] = {120, 85, 55, 0};
    Picture roost = picture_new(64, 64, clear);
    for (int32_t y = 0; y < 64; y++)
        for (int32_t x = 0; x < 64; x++) {
            // Distance from the centre in units of 30 pixels, so the clump fades out 2 pixels
            // before the image's border.
            float r = hypotf(x + 0.5f - 32, y + 0.5f - 32) / 30;
            uint32_t h = (uint32_t)x * 73856093u ^ (uint32_t)y * 19349663u;
            h = (h ^ (h >> 13)) * 0x5bd1e995u;
            // Grain runs from 0 to 47, so the darkest colour is (83, 57, 37) and no channel drops
            // below zero.
            int grain = (int)((h >> 24) % 48);
            uint8_t *out = &roost.rgba[((size_t)y * 64 + (size_t)x) * 4];
            out[0] = (uint8_t)(130 - grain);
            out[1] = (uint8_t)(92 - grain * 3 / 4);
            out[2] = (uint8_t)(60 - grain / 2);
            // The squared falloff flattens out at the rim, avoiding a visible edge: halfway out it
            // is 0.75 x 0.75 = 0.5625, an alpha of 129.
            float alpha = r >= 1 ? 0 : (1 - r * r) * (1 - r * r);
            out[3] = (uint8_t)lroundf(230 * alpha);
        }
    return write_picture(folder, "roost.png", &roost, 4, DATA_IMAGE_PNG);
}

int sample_write_hud(const char *folder)
{
    return write_tach(folder) && write_shifter(folder) && write_pitboard(folder) &&
           write_title(folder) && write_roost(folder);
}
