// Images: round trips through every writer and reader, the predictive decoder, the MIP filter,
// the PNG text options, and damaged or cut-short files refused.
#include "services/gfx/image.h"
#include "services/util/message.h"
#include "tests/services/file_fixtures.h"
#include "tests/support/test_files.h"
#include "tools/data_image.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

// A smooth gradient with some noise, so the predictor meets every case.
std::vector<uint8_t> test_pixels(int32_t w, int32_t h, int channels)
{
    // The cast comes first so that the whole product is worked out in size_t and not in 32 bits.
    std::vector<uint8_t> p((size_t)w * h * channels);
    uint32_t x = 99;
    for (int32_t y = 0; y < h; y++)
        for (int32_t i = 0; i < w; i++)
            for (int c = 0; c < channels; c++) {
                // The sequence restarts from the same seed on each call, so equal arguments give
                // equal pixels. Unsigned arithmetic wraps, and x >> 28 keeps the top four bits:
                // noise from 0 to 15 on top of the gradient. The sum is cut to a byte, which adds
                // sharp jumps from 255 to 0.
                x = x * 1103515245u + 12345u;
                p[((size_t)y * w + i) * channels + c] = (uint8_t)(i * 9 + y * 5 + c * 60 + (x >> 28));
            }
    return p;
}

// The readers return the full-size level with the smaller MIP levels behind it in the same block.
// This copies just the first w * h * channels bytes, the part a writer was given.
std::vector<uint8_t> top_level(const uint8_t *pixels, int32_t w, int32_t h, int channels)
{
    return std::vector<uint8_t>(pixels, pixels + (size_t)w * h * channels);
}

// Owns the pixels a reader returned and frees them at the end of the scope, also when an ASSERT
// leaves the test early. A refused image leaves null here, which free() accepts. Do not copy one:
// both copies would free the same block.
struct Decoded {
    uint8_t *pixels = nullptr;
    int32_t width = 0, height = 0;
    ~Decoded() { free(pixels); }
};

// Runs a stream reader over bytes.
template <typename Read> void read_bytes(const std::string &bytes, Decoded *out, Read read)
{
    // The stream is closed before the pixels are looked at, so a reader's result must not depend
    // on it. The old pixels pointer is overwritten without being freed; use a fresh Decoded for
    // each read.
    Stream *s = stream_over(bytes);
    out->pixels = read(s, &out->width, &out->height);
    file_close(s);
}

uint8_t *read_rgb(Stream *s, int32_t *w, int32_t *h)
{
    return image_read_rgb(s, w, h);
}

uint8_t *read_k7_rgba(Stream *s, int32_t *w, int32_t *h)
{
    // image_read_predictive expects the magic word to have been taken from the stream already. The
    // limit of 15 characters leaves room for the terminator.
    char magic[16];
    file_scanf(s, "%15s", magic);
    return image_read_predictive(magic, s, 4, w, h);
}

// Each byte of the file is a difference from a value predicted from pixels decoded before it. With
// all differences 1, the first pixel has no neighbours and becomes 1, and the two beside and below
// it become 1 + 1 = 2. The last one is predicted as 2 + 2 - 1 = 3 from left, above and the corner,
// and becomes 4.
TEST(Image, PredictiveDecoderFollowsItsNeighbours)
{
    Decoded zeros, ones;
    // The string is built from a count and a character because a literal would end at its first
    // zero byte. Sixteen bytes are 2 x 2 pixels of four channels.
    read_bytes("K7\n2 2\n" + std::string(16, '\0'), &zeros, read_k7_rgba);
    ASSERT_NE(zeros.pixels, nullptr);
    EXPECT_EQ(top_level(zeros.pixels, 2, 2, 4), std::vector<uint8_t>(16, 0));

    // The header must also be read with a comment in it and with width and height on lines of
    // their own.
    read_bytes("K7\n# made by hand\n2\n2\n" + std::string(16, '\1'), &ones, read_k7_rgba);
    ASSERT_NE(ones.pixels, nullptr);
    std::vector<uint8_t> expected;
    for (int value : {1, 2, 2, 4})
        expected.insert(expected.end(), 4, (uint8_t)value);
    EXPECT_EQ(top_level(ones.pixels, 2, 2, 4), expected);
    // The chain's 1 x 1 level weighs each colour by its alpha: 25 / 9.
    EXPECT_EQ(ones.pixels[16], 2);
}

TEST(Image, EveryWriterRoundTripsThroughItsReader)
{
    ScratchDir dir;
    // The sizes cover odd sides, a pixel without neighbours, a single row with nothing above, and
    // a single column with nothing to the left.
    for (auto [w, h] : {std::pair{7, 5}, std::pair{1, 1}, std::pair{16, 1}, std::pair{1, 9}}) {
        std::vector<uint8_t> rgb = test_pixels(w, h, 3), rgba = test_pixels(w, h, 4),
                             grey = test_pixels(w, h, 1);
        std::string at = " at " + std::to_string(w) + "x" + std::to_string(h);
        DataImage rgb_image = {rgb.data(), w, h, 3, nullptr};
        DataImage rgba_image = {rgba.data(), w, h, 4, nullptr};
        DataImage grey_image = {grey.data(), w, h, 1, nullptr};

        ASSERT_EQ(data_write_image(dir.file("a.ppm").c_str(), &rgb_image, DATA_IMAGE_PPM), 1);
        // Both predictive files are written with the same format constant; the image's channel
        // count, three or four, makes the difference between them.
        ASSERT_EQ(data_write_image(dir.file("a.k6").c_str(), &rgb_image, DATA_IMAGE_PREDICTIVE), 1);
        ASSERT_EQ(data_write_image(dir.file("a.k7").c_str(), &rgba_image, DATA_IMAGE_PREDICTIVE), 1);
        ASSERT_EQ(data_write_image(dir.file("a.pgm").c_str(), &grey_image, DATA_IMAGE_PGM), 1);
        // One reader serves both files: it tells them apart by the magic word at their start.
        for (const char *name : {"a.ppm", "a.k6"}) {
            Decoded d;
            read_bytes(read_text_file(dir.file(name)), &d, read_rgb);
            ASSERT_NE(d.pixels, nullptr) << name << at;
            EXPECT_EQ(top_level(d.pixels, w, h, 3), rgb) << name << at;
        }
        Decoded k7;
        read_bytes(read_text_file(dir.file("a.k7")), &k7, read_k7_rgba);
        ASSERT_NE(k7.pixels, nullptr);
        EXPECT_EQ(top_level(k7.pixels, w, h, 4), rgba) << at;
        Decoded pgm;
        read_bytes(read_text_file(dir.file("a.pgm")), &pgm, image_read_pgm);
        ASSERT_NE(pgm.pixels, nullptr);
        EXPECT_EQ(top_level(pgm.pixels, w, h, 1), grey) << at;

        // PNG: grey and grey-alpha come back as RGB and RGBA.
        for (int channels : {1, 2, 3, 4}) {
            std::vector<uint8_t> in = test_pixels(w, h, channels);
            DataImage image = {in.data(), w, h, channels, nullptr};
            ASSERT_EQ(data_write_image(dir.file("a.png").c_str(), &image, DATA_IMAGE_PNG), 1);
            int32_t rw, rh, rc;
            uint8_t *out = image_png_read(dir.file("a.png").c_str(), &rw, &rh, &rc);
            ASSERT_NE(out, nullptr);
            // One channel comes back as 3 and two as 4; three and four stay as they are.
            EXPECT_EQ(rc, channels % 2 == 0 ? 4 : 3);
            for (int32_t i = 0; i < w * h; i++)
                for (int c = 0; c < rc; c++) {
                    // Finds the input channel behind output channel c. For grey-alpha, c = 0, 1
                    // and 2 all map to channel 0, the grey, and c = 3 maps to channel 1, the
                    // alpha. For plain grey, rc is 3, so c = 3 does not come up.
                    int from = channels >= 3 ? c : (c == 3 ? 1 : 0);
                    ASSERT_EQ(out[i * rc + c], in[i * channels + from]) << channels << " channels" << at;
                }
            free(out);
        }
    }
}

TEST(Image, PngWritersForScreenAndHeights)
{
    ScratchDir dir;
    const int32_t w = 5, h = 3;
    // image_png_write_rgb takes its rows from the bottom up, the order in which OpenGL reads back
    // the screen, while a PNG is stored from the top down.
    std::vector<uint8_t> bottom_first = test_pixels(w, h, 3);
    ASSERT_EQ(image_png_write_rgb(dir.file("shot.png").c_str(), bottom_first.data(), w, h), 1);
    int32_t rw, rh, rc;
    uint8_t *top_first = image_png_read(dir.file("shot.png").c_str(), &rw, &rh, &rc);
    ASSERT_NE(top_first, nullptr);
    // The rows come back in reverse: row 0 of the file, 15 bytes, must equal row 2 of the input,
    // which starts at byte 30.
    for (int32_t y = 0; y < h; y++)
        EXPECT_EQ(memcmp(top_first + y * w * 3, bottom_first.data() + (h - 1 - y) * w * 3, w * 3), 0);
    free(top_first);

    std::vector<uint16_t> heights(w * h);
    // The largest value is 14 * 4099 + 1 = 57387, so nothing wraps. The high and low bytes differ
    // in nearly all values, so a swap of the two would show.
    for (size_t i = 0; i < heights.size(); i++)
        heights[i] = (uint16_t)(i * 4099 + 1);
    ASSERT_EQ(image_png_write_grey16(dir.file("terrain.png").c_str(), heights.data(), w, h), 1);
    uint16_t *back = image_png_read_grey16(dir.file("terrain.png").c_str(), &rw, &rh);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::vector<uint16_t>(back, back + w * h), heights);
    free(back);
    // The file holds them big-endian, as PNG wants.
    int32_t tw, th, tc;
    uint8_t *as_texture = image_png_read(dir.file("terrain.png").c_str(), &tw, &th, &tc);
    ASSERT_NE(as_texture, nullptr);
    // Grey is widened to RGB, so byte 3 is the start of the second pixel, and the reduction to
    // eight bits keeps the high byte. heights[1] is 4100, so 16 is expected; with the bytes
    // swapped in the file it would be 4.
    EXPECT_EQ(as_texture[3], heights[1] >> 8);
    free(as_texture);

    // Eight-bit grey and colour files read as heights too.
    std::vector<uint8_t> grey = test_pixels(w, h, 1);
    ASSERT_EQ(image_png_write(dir.file("grey.png").c_str(), grey.data(), w, h, 1, nullptr), 1);
    back = image_png_read_grey16(dir.file("grey.png").c_str(), &rw, &rh);
    ASSERT_NE(back, nullptr);
    // Times 257 repeats the byte in both halves: 1 becomes 0x0101 and 255 becomes 65535, so the
    // full eight-bit range covers the full sixteen-bit one.
    for (int i = 0; i < w * h; i++)
        EXPECT_EQ(back[i], grey[i] * 257);
    free(back);
    // Turning colour into one height must not lose anything at the top: white has to give exactly
    // 65535.
    std::vector<uint8_t> white(w * h * 3, 255);
    ASSERT_EQ(image_png_write(dir.file("white.png").c_str(), white.data(), w, h, 3, nullptr), 1);
    back = image_png_read_grey16(dir.file("white.png").c_str(), &rw, &rh);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back[0], 65535);
    free(back);

    // The path is the scratch folder itself, which cannot be opened as a file for writing; the
    // writer has to report that with 0.
    EXPECT_EQ(image_png_write_rgb(dir.path.c_str(), bottom_first.data(), w, h), 0);
}

TEST(Image, ImagesLoadForFontsAsRgba)
{
    ScratchDir dir;
    std::vector<uint8_t> rgb = test_pixels(4, 2, 3);
    ASSERT_EQ(image_png_write(dir.file("font.png").c_str(), rgb.data(), 4, 2, 3, nullptr), 1);
    ASSERT_EQ(image_write_predictive(dir.file("k6font").c_str(), rgb.data(), 4, 2, 3), 1);
    // Files reach the readers through the file layer: a gzip file stands in for its name.
    std::string k7 = "K7\n1 1\n" + std::string("\x10\x20\x30\x40", 4);
    put_file(dir.file("k7font.gz"), gzip_member(k7));

    int32_t w, h;
    uint8_t *font = image_load_rgba(dir.file("font.png").c_str(), &w, &h);
    ASSERT_NE(font, nullptr);
    // Input pixels are three bytes apart and output pixels four. A PNG without alpha gets opaque
    // pixels.
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(memcmp(font + 4 * i, rgb.data() + 3 * i, 3), 0);
        EXPECT_EQ(font[4 * i + 3], 255);
    }
    free(font);
    font = image_load_rgba(dir.file("k6font").c_str(), &w, &h);
    ASSERT_NE(font, nullptr);
    // The three-channel predictive file comes back with alpha 0, unlike the PNG above with its
    // 255. A caller cannot take opaque alpha for granted.
    EXPECT_EQ(font[3], 0);
    EXPECT_EQ(memcmp(font, rgb.data(), 3), 0);
    free(font);
    font = image_load_rgba(dir.file("k7font").c_str(), &w, &h);
    ASSERT_NE(font, nullptr);
    // The file's single pixel has no neighbours to be predicted from, so its stored bytes are its
    // values.
    EXPECT_EQ(font[0], 0x10);
    EXPECT_EQ(font[3], 0x40);
    free(font);
    EXPECT_EQ(image_load_rgba(dir.file("nothing").c_str(), &w, &h), nullptr);
}

TEST(Image, MipFilterWeighsColourByAlpha)
{
    // A 2 x 2 block of a 4 x 4 image: three transparent red texels and one opaque green one.
    std::vector<uint8_t> block(image_chain_bytes(4, 4, 4), 0);
    // Starts with all sixteen texels opaque with red at 200, so that the blocks left alone have a
    // known mean.
    for (int i = 0; i < 16; i++) {
        block[4 * i] = 200;
        block[4 * i + 3] = 255;
    }
    // In a row of four, texels 0, 1, 4 and 5 form the top left 2 x 2 block. Texel 5 stays opaque
    // and turns green below.
    for (int i : {0, 1, 4})
        block[4 * i + 3] = 0;
    block[4 * 5] = 0;
    block[4 * 5 + 1] = 180;
    // The filter writes the smaller levels into the block it is given, so the second mode needs a
    // copy taken before the first one runs.
    std::vector<uint8_t> max_alpha = block;
    image_mip_chain_rgba(block.data(), 4, 4);
    // The full level takes 4 * 4 * 4 = 64 bytes. In the first texel behind it the transparent red
    // has weight 0 and green stays at 180, not darkened to a quarter. Alpha is a plain mean, 255 /
    // 4 = 63.75, cut to 63.
    const uint8_t *level1 = block.data() + 64;
    EXPECT_EQ(level1[0], 0);
    EXPECT_EQ(level1[1], 180);
    EXPECT_EQ(level1[3], 63);
    EXPECT_EQ(level1[4], 200); // all opaque: the plain mean
    image_mip_chain(max_alpha.data(), 4, 4, 4, IMAGE_MIP_MAX_ALPHA);
    EXPECT_EQ(max_alpha[64 + 3], 255);

    // Lines halve by pairs and an odd last texel takes no part.
    uint8_t line[6 + 3] = {10, 20, 31, 1, 0, 0};
    // Five texels in a row give two: (10 + 20) / 2 = 15 and (31 + 1) / 2 = 16, written right
    // behind the fifth. line[7] staying 0 shows that no third one is written.
    image_mip_next_level(line, 5, 1, 1, 0);
    EXPECT_EQ(line[5], 15);
    EXPECT_EQ(line[6], 16);
    EXPECT_EQ(line[7], 0);

    // 5 x 3 halves to 2 x 1 and then to 1 x 1, with halves rounded down but not below 1. A size of
    // 0 bytes is the answer for sides that are zero or too large.
    EXPECT_EQ(image_chain_bytes(5, 3, 3), (15u + 2u + 1u) * 3u);
    EXPECT_EQ(image_chain_bytes(1, 1, 4), 4u);
    EXPECT_EQ(image_chain_bytes(0, 4, 3), 0u);
    EXPECT_EQ(image_chain_bytes(IMAGE_SIDE_MAX + 1, 4, 3), 0u);
}

TEST(Image, TextNetpbmScalesAndSkipsComments)
{
    Decoded d;
    // The top value is 15, so samples are scaled by 255 / 15 = 17: 7 becomes 119 and 1, 2, 3
    // become 17, 34, 51. Comments stand after a number, on a line of their own and empty.
    read_bytes("P3\n# comment\n2 # trailing\n1\n#\n15\n15 7 0 # pixel one\n1 2 3\n", &d, read_rgb);
    ASSERT_NE(d.pixels, nullptr);
    EXPECT_EQ(top_level(d.pixels, 2, 1, 3), (std::vector<uint8_t>{255, 119, 0, 17, 34, 51}));
    Decoded g;
    // All on one line, with the data ending right at the last digit; the reader must still accept
    // that last number.
    read_bytes("P2 3 1 255 9 8 7", &g, image_read_pgm);
    ASSERT_NE(g.pixels, nullptr);
    EXPECT_EQ(top_level(g.pixels, 3, 1, 1), (std::vector<uint8_t>{9, 8, 7}));
}

TEST(Image, PngTextChunksChooseTheMipLevels)
{
    ScratchDir dir;
    // 64 wide, 96 high: the lower third holds the smaller levels, each texel naming its place.
    const int32_t w = 64, h = 96;
    std::vector<uint8_t> image((size_t)w * h * 3);
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) {
            // Red and green hold the texel's column and row, so a level's first texel tells where
            // in the file it was taken from. Blue is 99 in the lower third; a level filtered from
            // the top part would show 7.
            uint8_t *p = &image[((size_t)y * w + x) * 3];
            p[0] = (uint8_t)x;
            p[1] = (uint8_t)y;
            p[2] = y < 64 ? 7 : 99;
        }
    // The option stands inside a longer text, so it has to be searched for and not compared with
    // the whole chunk.
    ASSERT_EQ(image_png_write(dir.file("c.png").c_str(), image.data(), w, h, 3, "made [mip_custom]"), 1);
    int32_t rw, rh, rc;
    uint8_t *custom = image_png_read(dir.file("c.png").c_str(), &rw, &rh, &rc);
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(rw, 64);
    // The height reported is that of the full level, 64, not the 96 rows of the file.
    EXPECT_EQ(rh, 64);
    // Level 1 (32 x 32) from row 64, column 0; level 2 (16 x 16) beside it at row 64, column 32;
    // level 3 (8 x 8) below that at row 80; the 1 x 1 level at row 94, column 32.
    const uint8_t *level1 = custom + 64 * 64 * 3, *level2 = level1 + 32 * 32 * 3,
                  *level3 = level2 + 16 * 16 * 3;
    // The chain ends with its 1 x 1 level, so its last three bytes are that texel. Its row follows
    // from the levels stacked in the right-hand column: 64 + 16 + 8 + 4 + 2 = 94.
    const uint8_t *last = custom + image_chain_bytes(64, 64, 3) - 3;
    EXPECT_EQ(std::vector<int>({level1[0], level1[1], level1[2]}), std::vector<int>({0, 64, 99}));
    EXPECT_EQ(std::vector<int>({level2[0], level2[1]}), std::vector<int>({32, 64}));
    EXPECT_EQ(std::vector<int>({level3[0], level3[1]}), std::vector<int>({32, 80}));
    EXPECT_EQ(std::vector<int>({last[0], last[1]}), std::vector<int>({32, 94}));
    free(custom);

    message_log = MessageLog{};
    std::vector<uint8_t> odd((size_t)w * 100 * 3, 50);
    // A custom chain needs a height of one and a half times the width, 96 here. With 100 rows the
    // option is dropped with a warning, and the image loads at its full height.
    ASSERT_EQ(image_png_write(dir.file("odd.png").c_str(), odd.data(), w, 100, 3, "[mip_custom]"), 1);
    custom = image_png_read(dir.file("odd.png").c_str(), &rw, &rh, &rc);
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(rh, 100);
    // rfind with position 0 tests just the start of the line; the rest holds the scratch folder's
    // path, which differs from run to run.
    EXPECT_EQ(std::string(message_log.lines[0]).rfind("Warning: Invalid height for custom MIP map in '", 0), 0u);
    free(custom);

    // One opaque texel among three transparent ones: the usual mean would give alpha 63, the
    // maximum gives 255.
    std::vector<uint8_t> rgba = {9, 9, 9, 0, 9, 9, 9, 0, 9, 9, 9, 0, 9, 9, 9, 255};
    ASSERT_EQ(image_png_write(dir.file("m.png").c_str(), rgba.data(), 2, 2, 4, "[mip_max_alpha]"), 1);
    uint8_t *max_alpha = image_png_read(dir.file("m.png").c_str(), &rw, &rh, &rc);
    ASSERT_NE(max_alpha, nullptr);
    EXPECT_EQ(max_alpha[16 + 3], 255);
    free(max_alpha);
}

// A PNG of 1 x 1 with the IHDR's width replaced and its CRC made good again.
std::string png_with_width(const std::string &png, uint32_t width)
{
    std::string out = png;
    // The width is the first field of the IHDR data: 8 bytes of signature, 4 of length and 4 of
    // type put it at byte 16, high byte first.
    for (int i = 0; i < 4; i++)
        out[16 + i] = (char)(width >> (24 - 8 * i));
    // The CRC covers the chunk's type and its 13 data bytes, 17 from byte 12, and is stored right
    // behind them at byte 29. With a stale CRC the file would be refused for that, and the check
    // of the width would not be reached.
    uint32_t crc = (uint32_t)crc32(0, (const Bytef *)out.data() + 12, 17);
    for (int i = 0; i < 4; i++)
        out[29 + i] = (char)(crc >> (24 - 8 * i));
    return out;
}

TEST(Image, DamagedHeadersAndCutDataAreRefused)
{
    // Bad sizes and top values come next to data one byte short: 2 x 2 RGB needs 12 bytes and gets
    // 11, 3 x 3 K6 needs 27 and gets 26. The case with top value 65535 has its full 24 bytes, so
    // it is the sixteen-bit samples that are refused.
    const std::string stream_cases[] = {
        "", "P6", "P6 2", "P6\n-1 2\n255\n", "P6\n0 5\n255\n", "P6\n2 0\n255\n",
        "P6\n16385 2\n255\n", "P6\n2147483647 2147483647\n255\n", "P6\n2 2\n0\n" + std::string(12, 'x'),
        "P6\n2 2\n65535\n" + std::string(24, 'x'), "P6\n2 2\n255\n" + std::string(11, 'x'),
        "P3\n2 1\n255\n1 2 3 4 5", "P3\n1 1\n255\n1 x 3", "K6\n-5 4\n", "K6\n3 3\n" + std::string(26, 'x'),
        "K7\n4096 4096\n" + std::string(100, 'x'), "K7 4", "X1 2 2 255", "P5\n2 2\n255\n",
    };
    for (const std::string &bytes : stream_cases) {
        Decoded d;
        read_bytes(bytes, &d, read_rgb);
        EXPECT_EQ(d.pixels, nullptr) << testing::PrintToString(bytes);
    }
    // Three bytes for four pixels, one number for two, a complete colour file given to the grey
    // reader, and a negative width.
    const std::string grey_cases[] = {"P5\n2 2\n255\nabc", "P2 2 1 255 4", "P6\n1 1\n255\nabc",
                                      "P5\n-2 2\n255\n"};
    for (const std::string &bytes : grey_cases) {
        Decoded d;
        read_bytes(bytes, &d, image_read_pgm);
        EXPECT_EQ(d.pixels, nullptr) << testing::PrintToString(bytes);
    }

    ScratchDir dir;
    std::vector<uint8_t> rgba = test_pixels(9, 9, 4);
    ASSERT_EQ(image_png_write(dir.file("good.png").c_str(), rgba.data(), 9, 9, 4, nullptr), 1);
    std::string good = read_text_file(dir.file("good.png"));
    uint8_t one[3] = {1, 2, 3};
    ASSERT_EQ(image_png_write(dir.file("one.png").c_str(), one, 1, 1, 3, nullptr), 1);
    std::string small = read_text_file(dir.file("one.png"));
    // The cuts fall before, inside and right after the 8-byte signature, soon after the header,
    // half way, and inside the closing chunk. Then come a wrong first byte, a width over the size
    // limit and one beyond the 31 bits PNG allows.
    std::vector<std::string> png_cases = {"", "\x89PNG", good.substr(0, 8), good.substr(0, 40),
                                          good.substr(0, good.size() / 2), good.substr(0, good.size() - 5),
                                          "\x88" + good.substr(1), png_with_width(small, 20000),
                                          png_with_width(small, 0x80000001u)};
    // Changes a byte but not the length, so this file is not caught as cut short; its contents
    // have to be checked.
    std::string flipped = good;
    flipped[good.size() / 2] ^= 0x55;
    png_cases.push_back(flipped);
    for (const std::string &bytes : png_cases) {
        put_file(dir.file("bad.png"), bytes);
        int32_t w, h, c;
        EXPECT_EQ(image_png_read(dir.file("bad.png").c_str(), &w, &h, &c), nullptr) << bytes.size();
        EXPECT_EQ(image_png_read_grey16(dir.file("bad.png").c_str(), &w, &h), nullptr) << bytes.size();
        EXPECT_EQ(image_load_rgba(dir.file("bad.png").c_str(), &w, &h), nullptr) << bytes.size();
    }

    EXPECT_EQ(image_write_ppm(dir.file("big.ppm").c_str(), one, 0, 1), 0);
    // The PGM format holds one channel; an image of three must be turned down, not written in
    // part.
    DataImage wrong = {one, 1, 1, 3, nullptr};
    EXPECT_EQ(data_write_image(dir.file("x.pgm").c_str(), &wrong, DATA_IMAGE_PGM), 0);
}

} // namespace
