// Bitmap fonts: cells cut by the markers, the layout rules, numbers rendered into plates, the
// sample atlases, and text drawn on screen against a stored picture.
#include "services/gfx/font.h"

#include "services/files/file_test.h"
#include "services/gfx/image.h"
#include "tests/services/gl_context.h"
#include "tools/sample_fonts.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <string>
#include <vector>

namespace {

// Bytes are in RGBA order. The atlases painted with this colour have it in their top left pixel,
// and each further one in a band's top row ends one cell and starts the next.
const uint8_t marker[4] = {255, 0, 255, 255};

// 32 x 16 pixels in two bands of 8 rows: cells 0..4, 4..12, 12..30 above, 0..8, 8..30 below;
// what follows a band's last marker is never a cell.
std::vector<uint8_t> two_band_atlas()
{
    std::vector<uint8_t> rgba(32 * 16 * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        // Red changes by column and alpha is 200, so ordinary pixels never equal the marker and
        // stay distinct from the cleared ones, whose alpha is 0.
        rgba[i] = (uint8_t)(i / 4 % 32 * 8);
        rgba[i + 1] = 100;
        rgba[i + 2] = 50;
        rgba[i + 3] = 200;
    }
    // These are pixel indices, multiplied by 4 for bytes; 8 * 32 is the start of row 8, where the
    // second band begins.
    for (int at : {0, 4, 12, 30, 8 * 32, 8 * 32 + 8, 8 * 32 + 30})
        memcpy(&rgba[at * 4], marker, 4);
    return rgba;
}

// The font goes through a real PNG file, as font_build takes a path. The caller owns font->pixels
// afterwards and must free it.
void build_from(Font *font, const std::string &path, const std::vector<uint8_t> &rgba, int32_t w,
                int32_t h, const char *characters)
{
    ASSERT_TRUE(image_png_write(path.c_str(), rgba.data(), w, h, 4, nullptr));
    font_build(font, path.c_str(), characters);
    ASSERT_NE(font->pixels, nullptr);
}

// Takes the cell in atlas pixels with the right and bottom edges exclusive. The font stores its
// corners as fractions of the atlas and its advance as width over height, so a 4 x 8 cell has
// advance 0.5 and text widths come out in units of the text height.
void expect_glyph(const Font &font, unsigned char c, float x0, float y0, float x1, float y1)
{
    EXPECT_FLOAT_EQ(font.glyphs[c][0], x0 / font.width) << c;
    EXPECT_FLOAT_EQ(font.glyphs[c][1], y0 / font.height) << c;
    EXPECT_FLOAT_EQ(font.glyphs[c][2], x1 / font.width) << c;
    EXPECT_FLOAT_EQ(font.glyphs[c][3], y1 / font.height) << c;
    EXPECT_FLOAT_EQ(font.advances[c], (x1 - x0) / (y1 - y0)) << c;
}

TEST(Font, CellsFollowTheMarkersBandAfterBandAndMarkersTurnTransparent)
{
    ScratchDir dir;
    Font font;
    // Six characters for five cells, so the last one shows what happens when the cells run out.
    build_from(&font, dir.file("atlas.png"), two_band_atlas(), 32, 16, "ab-cde");
    expect_glyph(font, 'a', 0, 0, 4, 8);
    expect_glyph(font, 'b', 4, 0, 12, 8);
    expect_glyph(font, '-', 12, 0, 30, 8);
    expect_glyph(font, 'c', 0, 8, 8, 16);
    expect_glyph(font, 'd', 8, 8, 30, 16);
    EXPECT_FLOAT_EQ(font.glyphs['e'][0], 0) << "after the last band the first comes again";
    EXPECT_FLOAT_EQ(font.glyphs['e'][2], 4.0f / 32);
    // The hyphen's cell is 18 wide and 8 high: 18 / 8 = 2.25.
    EXPECT_FLOAT_EQ(font.advances[' '], 2.25f) << "the space takes the hyphen's advance";
    // A character that is not in the list still moves the pen by two thirds of the height, but its
    // rectangle is empty.
    EXPECT_FLOAT_EQ(font.advances['z'], 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(font.glyphs['z'][2], 0);

    auto pixel = [&](int x, int y) { return &font.pixels[(y * 32 + x) * 4]; };
    for (auto [x, y] : {std::pair{0, 0}, {4, 0}, {12, 0}, {30, 0}, {0, 8}, {8, 8}, {30, 8}}) {
        const uint8_t *p = pixel(x, y);
        // A cleared marker turns white as well as transparent, so filtering beside it mixes in no
        // marker colour.
        EXPECT_TRUE(p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 0) << x << "," << y;
    }
    // Only the marker pixels are cleared; their neighbours in the same row and column keep their
    // alpha.
    EXPECT_EQ(pixel(5, 0)[3], 200);
    EXPECT_EQ(pixel(0, 1)[3], 200);
    // Level 1 follows straight after the full-size level and is 16 pixels wide. Its pixel (5, 1)
    // covers columns 10 to 11 and rows 2 to 3 of level 0, where no marker lies, so the alpha stays
    // 200.
    const uint8_t *level1 = font.pixels + 32 * 16 * 4;
    EXPECT_EQ(level1[(1 * 16 + 5) * 4 + 3], 200) << "the MIP chain is filled";
    free(font.pixels);
}

TEST(Font, AnAtlasWithoutMarkersIsOneCellAndAMissingOneLeavesTheFontEmpty)
{
    ScratchDir dir;
    Font font;
    std::vector<uint8_t> plain(8 * 4 * 4, 9);
    plain[0] = 10; // the marker colour, found nowhere else
    // With no second marker there is nothing to cut at: the cell is the whole atlas, and both
    // characters share it.
    build_from(&font, dir.file("plain.png"), plain, 8, 4, "xy");
    expect_glyph(font, 'x', 0, 0, 8, 4);
    expect_glyph(font, 'y', 0, 0, 8, 4);
    free(font.pixels);

    // The font still holds the freed pointer here, so a failed load has to reset the fields and
    // not just return.
    font_build(&font, dir.file("none.png").c_str(), "xy");
    EXPECT_EQ(font.pixels, nullptr);
    EXPECT_EQ(font.texture, 0u);
    EXPECT_FLOAT_EQ(font.advances['x'], 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(font.glyphs['x'][2], 0);
}

TEST(Font, WidthsFollowTheLayoutRules)
{
    ScratchDir dir;
    Font font;
    build_from(&font, dir.file("atlas.png"), two_band_atlas(), 32, 16, "ab-cd");
    const float s = 2.25f; // the space
    // With a = 0.5, b = c = 1 and d = 2.75, "abd\ncd" gives 3.75: a line break starts the width
    // again, so the last line counts and not the widest. A tab goes on to the next multiple of 8
    // spaces; eight hyphens already end on one, at 18, so the tab moves to 36. The last row needs
    // its byte read as unsigned.
    struct Case {
        const char *text;
        float width;
    } cases[] = {
        {"", 0},
        {"ab", 1.5f},
        {"a b", 0.5f + s + 1},
        {"a\tb", 8 * s + 1},
        {"--------\t", 16 * s},
        {"\t\t", 16 * s},
        {"abd\ncd", 3.75f},
        {"abd\rc", 1},
        {"zz", 4.0f / 3.0f},
        {"a\xe9", 0.5f + 2.0f / 3.0f},
    };
    for (const Case &c : cases)
        EXPECT_FLOAT_EQ(font_width(&font, c.text), c.width) << '"' << c.text << '"';
    free(font.pixels);
}

// A digits atlas of cells cell_width x 8, opaque white except the cleared markers.
void digits_font(Font *font, const ScratchDir &dir, const char *name, int32_t cell_width)
{
    // Ten cells need eleven markers, hence the extra column: at cell width 8 they stand at 0, 8
    // and so on up to 80 in an atlas 81 wide.
    int32_t w = cell_width * 10 + 1;
    std::vector<uint8_t> rgba((size_t)w * 8 * 4, 255);
    for (int32_t x = 0; x < w; x += cell_width)
        memcpy(&rgba[x * 4], marker, 4);
    build_from(font, dir.file(name), rgba, w, 8, "0123456789");
}

// font_render_to_image is given no font and draws with these two globals, so the fixture fills
// them before each test. Glyphs are 8 pixels wide in the normal font and 4 in the condensed one,
// both 8 high.
struct Plates : ::testing::Test {
    ScratchDir dir;
    void SetUp() override
    {
        digits_font(&font_numbers, dir, "numbers.png", 8);
        digits_font(&font_numbers_condensed, dir, "condensed.png", 4);
    }
    void TearDown() override
    {
        free(font_numbers.pixels);
        free(font_numbers_condensed.pixels);
        // Cleared so that nothing run later finds the freed pixels through the globals.
        font_numbers.pixels = font_numbers_condensed.pixels = nullptr;
    }
    // Columns whose middle row became opaque, as "x0-x1", on a transparent white plate.
    static std::string inked(int32_t w, int32_t h, const char *text, float a = 1,
                             std::vector<uint8_t> *out = nullptr)
    {
        std::vector<uint8_t> plate((size_t)w * h * 4, 255);
        // The text is white on white, so only the alpha channel tells where it was drawn.
        for (size_t i = 3; i < plate.size(); i += 4)
            plate[i] = 0;
        font_render_to_image(plate.data(), w, h, 1, 1, 1, a, text);
        std::string columns;
        int32_t row = h / 2;
        // A column is noted only where ink starts after a clear one. Neighbouring digits touch in
        // the middle row and form one run, so "12" on a plate 64 wide gives just "24-".
        for (int32_t x = 0; x < w; x++)
            if (plate[(row * w + x) * 4 + 3] != 0 && (x == 0 || plate[(row * w + x - 1) * 4 + 3] == 0))
                columns += std::to_string(x) + "-";
        if (out)
            *out = plate;
        return columns;
    }
};

TEST_F(Plates, NumbersAreCentredAndTooWideOnesCondensed)
{
    EXPECT_EQ(inked(64, 16, "7"), "28-") << "an 8-pixel glyph centred: 32 - 4";
    EXPECT_EQ(inked(64, 16, "12"), "24-");
    // 4 digits are 32 pixels; 9/8 of 24 is 27, so they are condensed to 16 pixels.
    EXPECT_EQ(inked(24, 16, "1234"), "4-");
    EXPECT_EQ(inked(29, 16, "1234"), "0-") << "9/8 of 29 is 32: not condensed, clipped at the left";

    std::vector<uint8_t> plate;
    inked(64, 16, "7", 0.5f, &plate);
    // Column 30, row 8 lies inside the glyph, which covers columns 28 to 35 and rows 4 to 11.
    const uint8_t *p = &plate[(8 * 64 + 30) * 4];
    EXPECT_EQ(p[0], 255);
    // The alpha is weighted by itself: 255 * 0.5 * 0.5 = 63.75, kept as 63.
    EXPECT_EQ(p[3], 63) << "the alpha channel blends with alpha squared";
}

TEST_F(Plates, GlyphsPartlyOutsideThePlateAreClipped)
{
    std::vector<uint8_t> plate;
    // 9/8 of 10 is 11 < 16: condensed, 8 wide at x = 1 and y = 3 - 4 = -1.
    inked(10, 6, "12", 1, &plate);
    EXPECT_EQ(plate[(0 * 10 + 2) * 4 + 3], 255) << "the glyph's second row lands on the top row";
    // The two condensed digits cover columns 1 to 8, so columns 0 and 9 must stay clear.
    EXPECT_EQ(plate[(0 * 10 + 0) * 4 + 3], 0);
    EXPECT_EQ(plate[(5 * 10 + 9) * 4 + 3], 0);
    free(font_numbers_condensed.pixels);
    // Null stands for a font that is not there, and it also keeps TearDown from freeing the pixels
    // twice.
    font_numbers_condensed.pixels = nullptr;
    EXPECT_EQ(inked(10, 6, "12"), "0-") << "without the condensed font: 16 pixels from x = -3";
    // Eight digits on a single pixel: nearly everything is clipped, and the call only has to
    // return.
    font_render_to_image(plate.data(), 1, 1, 1, 1, 1, 1, "88888888");
}

// The sample atlases written to dir, and the text font built from them with "!" to "~".
void sample_text_font(const ScratchDir &dir, Font *font)
{
    ASSERT_TRUE(sample_write_fonts(dir.path.c_str()));
    // "!" to "~" are 94 characters; the 95th byte stays zero and ends the string.
    char printable[95] = {};
    for (int c = '!'; c <= '~'; c++)
        printable[c - '!'] = (char)c;
    font_build(font, dir.file("font.png").c_str(), printable);
}

TEST(Font, SampleAtlasesGiveEveryCharacterItsOwnCell)
{
    ScratchDir dir;
    Font font;
    sample_text_font(dir, &font);
    ASSERT_NE(font.pixels, nullptr);
    for (int c = '!'; c <= '~'; c++) {
        EXPECT_GT(font.advances[c], 0.1f) << (char)c;
        EXPECT_LT(font.advances[c], 1.2f) << (char)c;
        EXPECT_LT(font.glyphs[c][1], font.glyphs[c][3]);
        // Within a band each cell must start where the one before it ends. The first character of
        // a band is left out, as its top edge differs from its predecessor's.
        if (c > '!' && font.glyphs[c][1] == font.glyphs[c - 1][1]) {
            EXPECT_FLOAT_EQ(font.glyphs[c][0], font.glyphs[c - 1][2]) << (char)c;
        }
    }
    EXPECT_GT(font.advances['W'], 2 * font.advances['i']);
    EXPECT_GT(font.advances['m'], font.advances['n']);
    free(font.pixels);

    Font numbers, condensed;
    font_build(&numbers, dir.file("numbers.png").c_str(), "0123456789");
    font_build(&condensed, dir.file("numbers-condensed.png").c_str(), "0123456789");
    ASSERT_TRUE(numbers.pixels && condensed.pixels);
    // The marker that closes the last cell lies outside it, so the cell ends short of the atlas's
    // right edge.
    EXPECT_LT(numbers.glyphs['9'][2], 1.0f);
    EXPECT_GT(numbers.glyphs['9'][0], numbers.glyphs['8'][0]);
    EXPECT_LT(condensed.advances['0'], 0.7f * numbers.advances['0']);
    EXPECT_GT(numbers.advances['0'], 0.3f);
    free(numbers.pixels);
    free(condensed.pixels);
}

// Small text reads the atlas's coarser levels, which average a few pixels across: a glyph that
// comes near its cell's edge bleeds into its neighbour's quad as a stray mark beside or above it.
TEST(Font, SampleTextGlyphsKeepClearPixelsAroundThemInTheirCells)
{
    ScratchDir dir;
    Font font;
    sample_text_font(dir, &font);
    ASSERT_NE(font.pixels, nullptr);
    const int rows = 4, left = 2, right = 3; // clear pixels at each edge
    for (int c = '!'; c <= '~'; c++) {
        // The stored fractions may land just below a whole pixel when scaled back, so they are
        // rounded; truncation could shift an edge by one.
        int x0 = (int)lroundf(font.glyphs[c][0] * font.width);
        int y0 = (int)lroundf(font.glyphs[c][1] * font.height);
        int x1 = (int)lroundf(font.glyphs[c][2] * font.width);
        int y1 = (int)lroundf(font.glyphs[c][3] * font.height);
        int inked = 0, stray = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) {
                // The cleared markers have alpha 0, so the one in a cell's corner does not count
                // as stray ink.
                bool ink = font.pixels[((size_t)y * font.width + x) * 4 + 3] != 0;
                inked += ink;
                stray += ink && (y < y0 + rows || y >= y1 - rows || x < x0 + left ||
                                 x >= x1 - right);
            }
        // An empty cell would pass the stray check without proving anything.
        EXPECT_GT(inked, 0) << (char)c;
        EXPECT_EQ(stray, 0) << (char)c;
    }
    free(font.pixels);
}

struct TextOnScreen : GlContext {
    void SetUp() override
    {
        GlContext::SetUp();
        // A skip or a fatal failure in the base SetUp returns only from that function, so it must
        // be looked for here before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        std::string data = dir.file("data");
        ASSERT_TRUE(sample_write_fonts(data.c_str()));
        setenv("RK_HOME", data.c_str(), 1);
        setenv("XDG_DATA_HOME", dir.file("home").c_str(), 1);
        // The variables are set before this reset, and fonts are loaded only after it, so the file
        // layer starts afresh with the new folders.
        file_layer_reset();
    }
    void TearDown() override
    {
        file_layer_reset();
        GlContext::TearDown();
    }
};

TEST_F(TextOnScreen, DrawnTextMatchesTheStoredPicture)
{
    font_init_all();
    ASSERT_NE(font_main.texture, 0u);
    EXPECT_EQ(font_main.pixels, nullptr) << "the main font keeps only its texture";
    EXPECT_NE(font_numbers.pixels, nullptr);
    EXPECT_NE(font_numbers_condensed.pixels, nullptr);

    const int w = 320, h = 240;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit is one pixel with the origin at the bottom left. After the scaling below, one unit
    // is a text height of 32 pixels.
    glOrtho(0, w, 0, h, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0.1f, 0.2f, 0.4f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glTranslatef(8, 180, 0);
    glScalef(32, 32, 1);
    font_draw_text_shadowed(1, 0.85f, 0.2f, 1, "Ruttmark 42!\nLap\t1:23.4");
    // This move comes after the scaling, so 3 units down are 96 pixels.
    glTranslatef(0, -3, 0);
    // The span of 9.5 units is 304 pixels; starting at x = 8 it leaves an equal margin of 8 on the
    // right.
    font_draw_text_centred_shadowed(1, 1, 1, 1, 0, 9.5f, "centred");
    glTranslatef(0, -1.5f, 0);
    font_draw_text_right_shadowed(0.6f, 1, 0.6f, 1, 9.5f, "right [x]");

    std::vector<uint8_t> shot = gl_screenshot(w, h);
    long inked = 0;
    // The screenshot has three bytes per pixel, and this looks at red. The background's red is
    // about 25 and the dimmest text colour's 153, so 128 separates them.
    for (size_t i = 0; i < shot.size(); i += 3)
        inked += shot[i] > 128;
    EXPECT_GT(inked, 2000) << "the text shows";
    expect_like_stored(shot, w, h, RK_TEST_DATA, "text_picture.png");
}

TEST_F(NoGlContext, FontsLoadWithoutAContextAndDrawNothing)
{
    ScratchDir data;
    ASSERT_TRUE(sample_write_fonts(data.path.c_str()));
    setenv("RK_HOME", data.path.c_str(), 1);
    setenv("XDG_DATA_HOME", dir.file("home").c_str(), 1);
    file_layer_reset();
    font_init_all();
    // Without a context no texture can be made, yet the atlas was read: the advances are filled
    // and the main font's pixels are dropped as usual.
    EXPECT_EQ(font_main.texture, 0u);
    EXPECT_EQ(font_main.pixels, nullptr);
    EXPECT_GT(font_text_width("Ruttmark"), 2.0f) << "layout still follows the atlas";
    // With texture 0 these calls must simply return; no result is checked.
    font_draw_text_white_shadowed("nothing");
    font_draw_text_centred(1, 1, 1, 1, 0, 10, "nothing");
    EXPECT_NE(font_numbers.pixels, nullptr) << "plates are still rendered in software";
    file_layer_reset();
}

} // namespace
