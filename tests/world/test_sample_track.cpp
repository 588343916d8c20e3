// The data tool's track "rabbithill": it loads, its shading is the game's own lighting of its
// heights, its tiles and course are where they belong, and every run writes the same bytes.
#include "world/terrain.h"
#include "world/terrain_shading.h"

#include "services/gfx/image.h"
#include "tests/support/test_files.h"
#include "tools/sample_track.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string write_track(const ScratchDir &dir, const char *name)
{
    std::string folder = dir.file(name);
    EXPECT_EQ(sample_write_track(folder.c_str()), 1);
    return folder + "/" + SAMPLE_TRACK;
}

int tile_at(const Terrain *t, float x, float z)
{
    int n = 1 << t->levels;
    return t->tile_map[(int)(z / t->tile_size) * n + (int)(x / t->tile_size)];
}

TEST(SampleTrack, LoadsLitByTheGamesOwnRule)
{
    ScratchDir dir;
    std::string track = write_track(dir, "data");
    EXPECT_EQ(read_text_file(track + "/desc").substr(0, 12), "Rabbit Hill\n");
    Terrain *t = &terrain_record;
    ASSERT_EQ(terrain_load(t, track.c_str()), 1);
    EXPECT_EQ(t->levels, 8);
    EXPECT_EQ(t->samples, 513);
    EXPECT_EQ(t->spacing, 2.0f);
    EXPECT_GT(t->max_height - t->min_height, 20.0f);

    // An editor relight of the loaded track reproduces the stored shading exactly.
    TerrainLight light;
    sample_track_light(&light);
    int shadowed = 0;
    for (int j = 0; j < t->samples; j++)
        for (int i = 0; i < t->samples; i++) {
            uint8_t rgb[3];
            terrain_lit_colour(t, &light, i, j, rgb);
            const uint8_t *stored = t->shading + ((size_t)j * t->samples + i) * 3;
            ASSERT_EQ(memcmp(rgb, stored, 3), 0) << i << ", " << j;
            shadowed += t->shadows[(size_t)j * t->samples + i] > 100;
        }
    EXPECT_GT(shadowed, 20) << "jump faces turned from the sun lie in shadow";

    // Base tiles first; dirt grips less than packed dirt; transitions are coded by their corners.
    ASSERT_EQ(t->tile_count, 31);
    EXPECT_EQ(t->tile_codes[0], 0);
    EXPECT_EQ(t->tile_codes[1], 1 << 16 | 1 << 8);
    EXPECT_EQ(t->tile_codes[2], 2 << 16 | 2 << 8);
    EXPECT_EQ(t->tile_codes[3], 0 << 16 | 1 << 8 | 1);
    EXPECT_EQ(t->tile_codes[16], 0 << 16 | 1 << 8 | 14);
    EXPECT_EQ(t->tile_codes[17], 1 << 16 | 2 << 8 | 1);
    EXPECT_LT(t->tile_friction[1][0], t->tile_friction[2][0]);
    EXPECT_LT(t->tile_friction[1][1], t->tile_friction[2][1]);
    EXPECT_EQ(t->tile_roost[1][0].mode, 1);

    // The start straight is packed and flat, the field's corner grass, the jumps high.
    EXPECT_EQ(tile_at(t, 350, 130), 2);
    EXPECT_EQ(tile_at(t, 8, 8), 0);
    EXPECT_EQ(tile_at(t, 500, 370), 1);
    float lo = INFINITY, hi = -INFINITY;
    for (float x = 220; x < 560; x += 2) {
        lo = fminf(lo, terrain_height(t, x, 130));
        hi = fmaxf(hi, terrain_height(t, x, 130));
    }
    EXPECT_LT(hi - lo, 2.0f) << "start straight";
    lo = INFINITY, hi = -INFINITY;
    for (float x = 720; x > 500; x -= 2) {
        lo = fminf(lo, terrain_height(t, x, 370));
        hi = fmaxf(hi, terrain_height(t, x, 370));
    }
    EXPECT_GT(hi - lo, 4.0f) << "jumps on the second straight";

    // Saving the loaded track and loading it again changes no height.
    std::vector<float> heights(t->heights, t->heights + t->samples * t->samples);
    uint8_t digest[20];
    memcpy(digest, t->height_digest, 20);
    std::string copy = dir.file("copy");
    fs::create_directories(copy);
    fs::copy_file(track + "/tileinfo", copy + "/tileinfo");
    ASSERT_EQ(terrain_save(t, copy.c_str()), 1);
    ASSERT_EQ(terrain_load(t, copy.c_str()), 1);
    EXPECT_EQ(memcmp(t->heights, heights.data(), heights.size() * sizeof(float)), 0);
    EXPECT_EQ(memcmp(t->height_digest, digest, 20), 0);
    terrain_free(t);
}

TEST(SampleTrack, TileImagesRepeatPastTheirShownPart)
{
    ScratchDir dir;
    std::string track = write_track(dir, "data");
    int images = 0;
    for (const auto &entry : fs::directory_iterator(track)) {
        if (entry.path().extension() != ".png" || entry.path().filename() == "terrain.png")
            continue;
        std::string name = entry.path().filename().string();
        int32_t w, h, channels;
        uint8_t *pixels = image_png_read(entry.path().c_str(), &w, &h, &channels);
        ASSERT_NE(pixels, nullptr) << name;
        EXPECT_EQ(w, 128) << name;
        EXPECT_EQ(h, 128) << name;
        EXPECT_EQ(channels, 3) << name;
        images++;
        // Base tiles repeat every 112 texels both ways; a tile whose two sides have the same
        // corners repeats across.
        bool base = name.find('-') == std::string::npos;
        bool across = base || name.ends_with("-0011.png") || name.ends_with("-1100.png");
        for (int y = 0; y < 128 && across; y++)
            for (int x = 0; x < 16; x++) {
                const uint8_t *a = pixels + (y * 128 + x) * 3, *b = a + 112 * 3;
                ASSERT_EQ(memcmp(a, b, 3), 0) << name << " at " << x << ", " << y;
            }
        for (int y = 0; y < 16 && base; y++)
            ASSERT_EQ(memcmp(pixels + y * 384, pixels + (y + 112) * 384, 384), 0) << name;
        free(pixels);
    }
    EXPECT_EQ(images, 31);
}

TEST(SampleTrack, SameBytesOnEveryRun)
{
    ScratchDir dir;
    std::string one = write_track(dir, "one"), two = write_track(dir, "two");
    int files = 0;
    for (const auto &entry : fs::directory_iterator(one)) {
        std::string name = entry.path().filename().string();
        EXPECT_EQ(read_text_file(one + "/" + name), read_text_file(two + "/" + name)) << name;
        files++;
    }
    EXPECT_GT(files, 35);
}

} // namespace
