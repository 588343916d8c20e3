// The texture manager: the cache by name, resampling and detail, wrapping and border colour,
// generations and purging, ".seq" animations, number plates, and running without a context.
#include "services/gfx/texture.h"

#include "services/gfx/font.h"
#include "services/gfx/image.h"
#include "services/util/message.h"
#include "tests/services/gl_context.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The fill with 255 leaves the alpha of a four channel image opaque, since the loop sets three
// bytes of each pixel. It needs at least 3 channels, or the writes would run into the next pixel
// and past the end.
std::vector<uint8_t> solid(int32_t w, int32_t h, int channels, uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> p((size_t)w * h * channels, 255);
    for (size_t i = 0; i < p.size(); i += channels) {
        p[i] = r;
        p[i + 1] = g;
        p[i + 2] = b;
    }
    return p;
}

// ASSERT_TRUE leaves this helper alone, not the test that called it; after a failed write the test
// goes on until its own check of the loaded id.
void write_ppm(const std::string &path, int32_t w, int32_t h)
{
    ASSERT_TRUE(image_write_ppm(path.c_str(), solid(w, h, 3, 10, 20, 30).data(), w, h));
}

// Asks GL itself what it holds, so the size checked is the uploaded one and not that of the file.
// Leaves no texture bound.
GLint level_size(TextureId id, int level, GLenum which)
{
    GLint value = 0;
    glBindTexture(GL_TEXTURE_2D, id);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, which, &value);
    glBindTexture(GL_TEXTURE_2D, 0);
    return value;
}

// GL converts to RGBA on reading back, so a three channel texture comes out with alpha 255.
std::vector<uint8_t> level_rgba(TextureId id, int level)
{
    std::vector<uint8_t> rgba((size_t)level_size(id, level, GL_TEXTURE_WIDTH) *
                              level_size(id, level, GL_TEXTURE_HEIGHT) * 4);
    glBindTexture(GL_TEXTURE_2D, id);
    // A larger alignment left set elsewhere could pad narrow rows: at 8, the second row of a 1
    // pixel wide level would start past the end of its buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return rgba;
}

struct Textures : GlContext {
    void TearDown() override
    {
        // A global that the detail test leaves at 1; left so, it could shrink the textures of
        // whatever test runs next.
        texture_detail = 0;
        GlContext::TearDown();
    }
};

TEST_F(Textures, LoadsOnceByNameAndWarnsOnACaseMismatch)
{
    std::string path = dir.file("rock.png");
    ASSERT_TRUE(image_png_write(path.c_str(), solid(4, 4, 3, 200, 100, 50).data(), 4, 4, 3, nullptr));
    TextureId id = tex_load(path.c_str());
    ASSERT_NE(id, 0u);
    // The count takes in the mipmaps: levels of 16, 4 and 1 pixels at 3 bytes make 63.
    EXPECT_EQ(texture_memory_used, (4 * 4 + 2 * 2 + 1) * 3);
    EXPECT_EQ(tex_load(path.c_str()), id);
    // The "!" asks for full detail and is no part of the cached name, so it finds the same
    // texture.
    EXPECT_EQ(tex_load(("!" + path).c_str()), id);
    EXPECT_EQ(log_text().find("case mismatch"), std::string::npos);
    // No file of this name is written: the id can only come from the cached "rock.png", matched
    // without regard to case.
    std::string other_case = dir.file("Rock.png");
    EXPECT_EQ(tex_load(other_case.c_str()), id);
    EXPECT_NE(log_text().find("Warning: case mismatch on '" + other_case + "'"), std::string::npos);
    EXPECT_STREQ(tex_name(id), path.c_str());
    EXPECT_EQ(texture_cache.count, 1);
    EXPECT_EQ(texture_memory_used, (4 * 4 + 2 * 2 + 1) * 3) << "a cached texture costs nothing again";

    EXPECT_EQ(tex_load(dir.file("missing.png").c_str()), 0u);
    EXPECT_EQ(tex_name(12345), nullptr);
    std::vector<uint8_t> rgba = level_rgba(id, 0);
    EXPECT_EQ(rgba[0], 200);
    EXPECT_EQ(rgba[3], 255);
}

TEST_F(Textures, ResamplesToPowersOfTwoAndDropsLevelsOnlyFromLargeTextures)
{
    // Sizes go up to the next power of two, 300 to 512 and not to the nearer 256, and then detail
    // halves them: 300 x 300 at detail 1 ends at 256. Small textures keep their levels, as 256 x
    // 128 does at detail 2, and the halving has a floor: five halvings of 512 would give 16, but
    // it stops at 128.
    struct Case {
        int32_t width, height;
        int detail;
        bool full_detail;
        GLint uploaded_width, uploaded_height;
        bool warns;
    } cases[] = {
        {300, 200, 0, false, 512, 256, true},
        {1024, 1024, 2, false, 256, 256, false},
        {1024, 1024, 2, true, 1024, 1024, false},
        {256, 128, 2, false, 256, 128, false},
        {512, 512, 5, false, 128, 128, false},
        {300, 300, 1, false, 256, 256, true},
    };
    int n = 0;
    for (const Case &c : cases) {
        // A file of its own for each case, else the cache would hand back the texture of an
        // earlier one at its old size.
        std::string path = dir.file("t" + std::to_string(n++) + ".ppm");
        write_ppm(path, c.width, c.height);
        // Must be set before the load, which is when the levels are dropped.
        texture_detail = c.detail;
        TextureId id = tex_load(((c.full_detail ? "!" : "") + path).c_str());
        ASSERT_NE(id, 0u);
        EXPECT_EQ(level_size(id, 0, GL_TEXTURE_WIDTH), c.uploaded_width) << path;
        EXPECT_EQ(level_size(id, 0, GL_TEXTURE_HEIGHT), c.uploaded_height) << path;
        // The log gathers the lines of all cases, so the path in the text ties a warning to its
        // own case.
        bool warned = log_text().find("Warning: Non power of 2 texture '" + path + "'") != std::string::npos;
        EXPECT_EQ(warned, c.warns) << path;
    }
}

TEST_F(Textures, NamesChooseWrappingAndClampedRgbGetsItsCommonestBorderColour)
{
    struct Case {
        const char *name;
        GLint wrap_s, wrap_t;
    } cases[] = {
        {"plain.ppm", GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},
        {"grass-hrepeat.ppm", GL_REPEAT, GL_CLAMP_TO_EDGE},
        {"fence-vrepeat.ppm", GL_CLAMP_TO_EDGE, GL_REPEAT},
        {"dirt-repeat.ppm", GL_REPEAT, GL_REPEAT},
    };
    // Red border with one green pixel in it; the inside does not count.
    std::vector<uint8_t> pixels = solid(8, 8, 3, 0, 0, 255);
    // In an 8 x 8 image these are the top row, the bottom row (from 56), the left column and the
    // right column. Corners are written twice with the same colour.
    for (int i = 0; i < 8; i++)
        for (int edge : {i, 56 + i, i * 8, i * 8 + 7}) {
            // The border is expected in sevenths: 250 * 7 / 255 is 6.86, cut down to 6 and not
            // rounded to 7.
            pixels[edge * 3] = 250;
            pixels[edge * 3 + 1] = pixels[edge * 3 + 2] = 0;
        }
    // Pixel 3 of the top row gets full green, one against 27 others. An average would let some
    // green through, so the expected 0 tells the commonest colour from the mean. The 36 blue
    // pixels inside outnumber the 28 on the border and would win, with red 0, if they counted.
    pixels[3 * 3 + 1] = 255;
    for (const Case &c : cases) {
        std::string path = dir.file(c.name);
        ASSERT_TRUE(image_write_ppm(path.c_str(), pixels.data(), 8, 8));
        TextureId id = tex_load(path.c_str());
        ASSERT_NE(id, 0u);
        GLint s = 0, t = 0, min_filter = 0;
        // Starts at values no check accepts, so a query that writes nothing cannot pass.
        float border[4] = {-1, -1, -1, -1};
        glBindTexture(GL_TEXTURE_2D, id);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &s);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &t);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min_filter);
        glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
        EXPECT_EQ(s, c.wrap_s) << c.name;
        EXPECT_EQ(t, c.wrap_t) << c.name;
        EXPECT_EQ(min_filter, GL_LINEAR_MIPMAP_NEAREST);
        EXPECT_FLOAT_EQ(border[0], 6.0f / 7.0f);
        EXPECT_FLOAT_EQ(border[1], 0);
        EXPECT_FLOAT_EQ(border[3], 0);
    }
    // Catches an error raised by any of the loads or queries above, as GL keeps it until asked.
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(Textures, PurgeKeepsWhatCameBeforeTheFirstTrackAndWhatTheNewTrackLoaded)
{
    for (const char *name : {"menu.ppm", "a.ppm", "b.ppm"})
        write_ppm(dir.file(name), 2, 2);
    // Loaded before the test sets its first generation, which is what lets it outlive both purges
    // below.
    TextureId menu = tex_load(dir.file("menu.ppm").c_str());
    texture_generation = 1;
    TextureId a = tex_load(dir.file("a.ppm").c_str());
    TextureId b = tex_load(dir.file("b.ppm").c_str());
    ASSERT_TRUE(menu && a && b);
    // A 2 x 2 texture with its 1 x 1 level: 5 pixels of 3 bytes, 15 in all.
    const int32_t each = (4 + 1) * 3;

    // The generation has to change before the loads, as a cached texture takes the current one
    // when it is asked for again. Here "a" moves to 2, "b" stays at 1 and "menu" keeps its own.
    texture_generation = 2;
    texture_memory_used = 0;
    EXPECT_EQ(tex_load(dir.file("a.ppm").c_str()), a);
    EXPECT_EQ(tex_load(dir.file("menu.ppm").c_str()), menu);
    EXPECT_EQ(texture_memory_used, each) << "the restamped texture counts again, the kept one not";
    // The purge names what it deletes only at a debug level; it is put back at once to keep later
    // output quiet.
    debug_level = 1;
    tex_purge();
    debug_level = 0;
    EXPECT_TRUE(glIsTexture(menu) && glIsTexture(a));
    EXPECT_FALSE(glIsTexture(b));
    EXPECT_EQ(tex_name(b), nullptr);
    EXPECT_NE(log_text().find("deleting tid " + std::to_string(b) + " (" + dir.file("b.ppm") + ")"),
              std::string::npos);

    // Nothing is loaded in generation 3, so "a", last stamped 2, goes as well.
    texture_generation = 3;
    tex_purge();
    EXPECT_FALSE(glIsTexture(a));
    EXPECT_TRUE(glIsTexture(menu));
    EXPECT_EQ(texture_cache.count, 1);
    // GL may give a freed id out again, so the new one is checked for being valid and not for
    // differing from the old "b".
    TextureId again = tex_load(dir.file("b.ppm").c_str());
    EXPECT_NE(again, 0u);
    EXPECT_EQ(texture_cache.count, 2);
}

// The bytes of a K7 image of one colour, as a ".seq" frame holds it.
std::string k7_frame(const ScratchDir &dir, int32_t w, int32_t h, uint8_t shade)
{
    // Each call overwrites the same file, which is harmless because the bytes are returned, not
    // the path.
    std::string path = dir.file("frame.k7");
    std::vector<uint8_t> pixels = solid(w, h, 4, shade, shade, shade);
    EXPECT_TRUE(image_write_predictive(path.c_str(), pixels.data(), w, h, 4));
    return read_text_file(path);
}

// Frames are of one colour, so the red of the first pixel is enough to tell which one is shown.
uint8_t shown_shade(TextureId id, int level = 0)
{
    return level_rgba(id, level)[0];
}

TEST_F(Textures, SequenceShowsItsFramesByTickThenStaysOrLoops)
{
    // Two frames are embedded as bytes and the third is named by path. The doubled space and the
    // space before the line end check that the reader skips blanks around the name.
    std::string frames = k7_frame(dir, 4, 2, 10) + k7_frame(dir, 4, 2, 20) + "PNG  " +
                         dir.file("third.png") + " \n";
    ASSERT_TRUE(image_png_write(dir.file("third.png").c_str(), solid(4, 2, 4, 30, 30, 30).data(), 4,
                                2, 4, nullptr));
    texture_generation = 1;
    for (int loop : {0, 1}) {
        std::string path = dir.file("flag" + std::to_string(loop) + ".seq");
        // In the header the third number is the ticks each entry lasts, 4, and the fourth the loop
        // flag. The next line lists the frames in showing order.
        write_text_file(path, "ANIM1\n3 3 4 " + std::to_string(loop) + "\n0 1 2\n" + frames);
        TextureId id = tex_load(path.c_str());
        ASSERT_NE(id, 0u) << log_text();
        EXPECT_EQ(shown_shade(id), 10);
        // The entry is the tick divided by 4: 3 gives 0, 4 gives 1, 8 gives 2. Tick 12 gives 3,
        // past the end, which holds the last frame or wraps to the first.
        tex_animate(3);
        EXPECT_EQ(shown_shade(id), 10);
        tex_animate(4);
        EXPECT_EQ(shown_shade(id), 20);
        tex_animate(8);
        EXPECT_EQ(shown_shade(id), 30);
        // Level 2 is the last of 4 x 2, 2 x 1 and 1 x 1; a stale one would show the old frame at a
        // distance.
        EXPECT_EQ(shown_shade(id, 2), 30) << "every level down to 1 x 1 is replaced";
        tex_animate(12);
        EXPECT_EQ(shown_shade(id), loop ? 10 : 30);
        tex_animate(1000);
        EXPECT_EQ(shown_shade(id), loop ? 20 : 30) << "1000 / 4 = 250, 250 mod 3 = 1";

        AnimatedTexture *anim = tex_anim_stop(id);
        ASSERT_NE(anim, nullptr);
        // A running loop would show entry 2, shade 30, at tick 8, so staying at 20 proves the
        // stop. Without looping the shade is 30 either way.
        tex_animate(8);
        EXPECT_EQ(shown_shade(id), loop ? 20 : 30) << "a stopped animation keeps its frame";
        tex_anim_start(id, 100);
        // Ten ticks before the start the difference is negative, and -10 / 4 must not be used as
        // an index into the sequence.
        tex_animate(90);
        EXPECT_EQ(shown_shade(id), 10) << "before its start it shows the first entry";
    }
    EXPECT_EQ(texture_anims.count, 2);
    EXPECT_EQ(tex_anim_stop(999), nullptr);

    // Neither sequence is loaded again in this generation, so the purge takes both textures and
    // their animations.
    texture_generation = 2;
    debug_level = 1;
    tex_purge();
    debug_level = 0;
    EXPECT_EQ(texture_anims.count, 0) << "animations go with their textures";
    EXPECT_NE(log_text().find("deleting anim 1 for tid "), std::string::npos);
}

TEST_F(Textures, BrokenSequencesAreRefusedWithTheirReason)
{
    ASSERT_TRUE(image_png_write(dir.file("rgb.png").c_str(), solid(4, 2, 3, 1, 2, 3).data(), 4, 2, 3,
                                nullptr));
    std::string two = k7_frame(dir, 4, 2, 10) + k7_frame(dir, 4, 2, 20);
    // Each text breaks one thing. Frames count from 0, so with two of them both 2 and -1 are out
    // of range. The depth case sets a four channel frame against the three channel "rgb.png"; the
    // last case promises two frames and holds one.
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {"ANIM1\n2 2 4 0\n0 2\n" + two, "Bad frame 2 in .seq sequence"},
        {"ANIM1\n2 2 4 0\n-1 0\n" + two, "Bad frame -1 in .seq sequence"},
        {"ANIM1\n2 2 0 0\n0 1\n" + two, "Bad ticks per frame 0 in .seq"},
        {"ANIM1\n2 2 -3 1\n0 1\n" + two, "Bad ticks per frame -3 in .seq"},
        {"ANIM1\n2 2 4 0\n0 x\n" + two, "Error reading .seq sequence"},
        {"ANIM1\n0 2 4 0\n" + two, "Error reading .seq header"},
        {"ANIM1\n2 2 4 0\n0 1\n" + k7_frame(dir, 4, 2, 10) + k7_frame(dir, 2, 2, 10),
         "Width/height mismatch reading .seq"},
        {"ANIM1\n2 2 4 0\n0 1\n" + k7_frame(dir, 4, 2, 10) + "PNG " + dir.file("rgb.png") + "\n",
         "Depth mismatch reading .seq"},
        {"ANIM1\n2 2 4 0\n0 1\n" + k7_frame(dir, 4, 2, 10) + "GIF x\n", "Error reading .seq frame 1"},
        {"ANIM1\n2 2 4 0\n0 1\n" + k7_frame(dir, 4, 2, 10) + "PNG " + dir.file("none.png") + "\n",
         "Can't read " + dir.file("none.png")},
        {"ANIM1\n2 2 4 0\n0 1\n" + k7_frame(dir, 4, 2, 10) + "PNG", "EOF while reading .seq"},
        {"ANIM1\n2 2 4 0\n0 1\n" + k7_frame(dir, 4, 2, 10), "Error reading .seq frame 1"},
    };
    int n = 0;
    for (const Case &c : cases) {
        std::string path = dir.file("bad" + std::to_string(n++) + ".seq");
        write_text_file(path, c.text);
        EXPECT_EQ(tex_load(path.c_str()), 0u) << c.message;
        // The "] " in front and the line end behind make this match the whole message, not a part
        // of a longer one.
        EXPECT_NE(log_text().find("] " + c.message + "\n"), std::string::npos) << c.message;
    }
    // Several cases fail after frame 0 was read well; even then no texture or animation may stay
    // behind.
    EXPECT_EQ(texture_anims.count, 0);
    EXPECT_EQ(texture_cache.count, 0);
}

// A digits atlas: cells of cell_width x 8 pixels, opaque white, markers on the top row.
void write_digits_atlas(const std::string &path, int32_t cell_width)
{
    // The extra column holds the marker that closes the tenth cell.
    int32_t w = cell_width * 10 + 1, h = 8;
    std::vector<uint8_t> rgba = solid(w, h, 4, 255, 255, 255);
    // Zero green turns the white pixel magenta. For cells of 8 the markers stand at 0, 8 and so on
    // to 80: ten starts and one end.
    for (int32_t x = 0; x < w; x += cell_width)
        rgba[x * 4 + 1] = 0;
    ASSERT_TRUE(image_png_write(path.c_str(), rgba.data(), w, h, 4, nullptr));
}

TEST_F(Textures, PlatesShowTheNumberAndAreTransparentAtEveryLevelsEdges)
{
    write_digits_atlas(dir.file("numbers.png"), 8);
    // The font must be built before the plate, whose digit is drawn from it.
    font_build(&font_numbers, dir.file("numbers.png").c_str(), "0123456789");
    ASSERT_NE(font_numbers.pixels, nullptr);
    // The height argument carries the wrapping flag in the same number, here 16 pixels high and
    // repeating.
    TextureId plate = tex_create_text("7", 32, 16 | TEX_REPEAT);
    ASSERT_NE(plate, 0u);
    GLint t = 0;
    glBindTexture(GL_TEXTURE_2D, plate);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &t);
    EXPECT_EQ(t, GL_REPEAT);
    EXPECT_EQ(tex_name(plate), nullptr) << "plates are not cached";

    std::vector<uint8_t> top = level_rgba(plate, 0);
    auto at = [&](int x, int y) { return &top[(y * 32 + x) * 4]; };
    // The 8 x 8 glyph is centred on the 32 x 16 plate: (32 - 8) / 2 = 12 and (16 - 8) / 2 = 4.
    // Columns 11 and 20 are the first ones outside it.
    EXPECT_EQ(at(13, 5)[3], 255) << "the glyph sits at (12, 4)..(20, 12)";
    EXPECT_EQ(at(12, 4)[3], 0) << "its marker pixel was cleared";
    EXPECT_EQ(at(11, 5)[3], 0);
    EXPECT_EQ(at(20, 5)[3], 0);
    // Six levels, each side halving until it is 1: 32 x 16, 16 x 8, 8 x 4, 4 x 2, 2 x 1, 1 x 1.
    // From 4 x 2 down every pixel lies on an edge, so those levels are wholly transparent.
    for (int level = 0, w = 32, h = 16; level < 6; level++, w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1) {
        std::vector<uint8_t> rgba = level_rgba(plate, level);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                if (x == 0 || y == 0 || x == w - 1 || y == h - 1) {
                    const uint8_t *p = &rgba[(y * w + x) * 4];
                    // The colour stays white where alpha is 0, so filtering between edge and digit
                    // brings in no dark fringe.
                    ASSERT_TRUE(p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 0)
                        << "level " << level << " at " << x << "," << y;
                }
    }
}

TEST_F(NoGlContext, LoadersGiveNothingAndDoNotCrash)
{
    std::string path = dir.file("rock.ppm");
    // The file is a good one, so the 0 from loading it comes from the lack of a context.
    write_ppm(path, 4, 4);
    EXPECT_EQ(tex_load(path.c_str()), 0u);
    EXPECT_EQ(tex_load(nullptr), 0u);
    EXPECT_EQ(tex_create_text("12", 128, 128), 0u);
    std::vector<uint8_t> pixels(image_chain_bytes(4, 4, 4));
    EXPECT_EQ(tex_create(pixels.data(), 4, 4, 4), 0u);
    // No animation exists here: ticking, starting and stopping must all cope with an empty list
    // and an unknown id.
    tex_animate(100);
    tex_anim_start(1, 0);
    EXPECT_EQ(tex_anim_stop(1), nullptr);
    texture_generation = 1;
    tex_purge();
    EXPECT_EQ(texture_memory_used, 0);
}

// A damaged texture loads as nothing, and the log names the file with the reason.
TEST_F(Textures, DamagedTexturesAreLoggedWithTheirFileAndReason)
{
    std::string good = dir.file("good.png");
    ASSERT_TRUE(image_png_write(good.c_str(), solid(8, 8, 3, 1, 2, 3).data(), 8, 8, 3, nullptr));
    std::string png = read_text_file(good);
    std::string bad_crc = png;
    // The byte lies within the 13 data bytes, 16 to 28, that the chunk's checksum covers; the
    // stored checksum is left as it was and no longer fits.
    bad_crc[20] ^= 0x40; // inside the header chunk's width
    // "cut.ppm" has 20 of the 48 bytes that 4 x 4 pixels need, while "maxval.ppm" has all 48, so
    // that only its maxval is at fault. "cut.png" loses the 12 byte end chunk and 8 bytes before
    // it.
    struct Case {
        const char *file;
        std::string bytes;
        std::vector<std::string> logged; // lines or their ends, {path} standing for the file
    } cases[] = {
        {"cut.ppm", "P6\n4 4\n255\n" + std::string(20, 'x'),
         {"] Image data ends early\n", "] Damaged texture '{path}' (P6)\n"}},
        {"maxval.ppm", "P6\n4 4\n0\n" + std::string(48, 'x'),
         {"] Image maxval 0 refused\n", "] Damaged texture '{path}' (P6)\n"}},
        {"cut.png", png.substr(0, png.size() - 20),
         {"] Damaged image '{path}': Read error: the file ends early\n"}},
        {"crc.png", bad_crc, {"] Damaged image '{path}': IHDR: CRC error\n"}},
        {"words.png", "not a picture at all\n",
         {"] Damaged image '{path}': no image the game reads\n"}},
    };
    for (const Case &c : cases) {
        std::string path = dir.file(c.file);
        write_text_file(path, c.bytes);
        EXPECT_EQ(tex_load(path.c_str()), 0u) << c.file;
        std::string log = log_text();
        // Taken by value because the placeholder is replaced in it. A line without one is searched
        // for as it stands.
        for (std::string line : c.logged) {
            size_t at = line.find("{path}");
            if (at != std::string::npos)
                line.replace(at, 6, path);
            EXPECT_NE(log.find(line), std::string::npos) << c.file << ": " << line << "\n" << log;
        }
    }
}

} // namespace
