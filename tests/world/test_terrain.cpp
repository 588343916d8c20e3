// The terrain record: loading a small track, the height queries, saving and reloading, and the
// files a load must refuse.
#include "world/terrain.h"
#include "world/terrain_mesh.h"

#include "services/files/file_test.h"
#include "services/gfx/image.h"
#include "services/util/ripemd160.h"
#include "tests/support/test_files.h"
#include "tests/world/world_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Decodes a stored value over the fixture's range of 0 to 64 ft: 0 gives 0 and 65535 gives the
// full 64.
float fixture_height(int i, int j)
{
    return 64.0f * (float)fixture_value(i, j) / 65535.0f;
}

TEST(Terrain, LoadsASmallTrack)
{
    ScratchDir dir;
    ASSERT_NE(load_fixture(dir.path, "fixture"), "");
    Terrain *t = &terrain_record;
    EXPECT_EQ(t->levels, FIXTURE_LEVELS);
    // Seven levels give 2^(7 + 1) + 1 = 257 samples a side. Their 256 gaps of 2 ft make the extent
    // of 512, and a tile spans two gaps, so 4 ft.
    EXPECT_EQ(t->samples, FIXTURE_SAMPLES);
    EXPECT_EQ(t->spacing, 2.0f);
    EXPECT_EQ(t->tile_size, 4.0f);
    EXPECT_EQ(t->extent, 512.0f);
    // A load starts the count at 1. The mesh's error pass has to run again once this number moves
    // past the generation it last finished.
    EXPECT_EQ(t->height_generation, 1);
    EXPECT_EQ(t->eye_cell[0], TERRAIN_FAR_CELL);
    // Samples lie row by row, so (i, j) is at j * samples + i. The first and last indices catch an
    // offset or a swapped row and column at the borders.
    for (int j : {0, 1, 100, FIXTURE_SAMPLES - 1})
        for (int i : {0, 7, 200, FIXTURE_SAMPLES - 1})
            EXPECT_FLOAT_EQ(t->heights[j * FIXTURE_SAMPLES + i], fixture_height(i, j));

    // The digest covers every stored value, low byte first.
    Ripemd160Context digest;
    ripemd160_init(&digest);
    // The raw heights start right after the first colon of terrain.hf, so cutting through it
    // leaves exactly the stored bytes to hash.
    std::string raw = fixture_files()["terrain.hf"];
    raw.erase(0, raw.find(':') + 1);
    ripemd160_update(&digest, raw.data(), raw.size());
    ripemd160_final(&digest);
    // A RIPEMD-160 digest is 160 bits, hence 20 bytes.
    EXPECT_EQ(memcmp(t->height_digest, digest.digest, 20), 0);

    EXPECT_EQ(t->shading[0], 100);
    // Shading holds three bytes a sample, so this is the last byte of the array.
    EXPECT_EQ(t->shading[FIXTURE_SAMPLES * FIXTURE_SAMPLES * 3 - 1], 100);
    EXPECT_EQ(t->shadows[FIXTURE_SAMPLES * 10 + 10], 0) << "no shadows file: all lit";
    EXPECT_EQ(t->tile_count, 2);
    EXPECT_EQ(t->tile_codes[1], 0) << "a-alt1 is a variant of tile 0";
    EXPECT_EQ(t->tile_map[1], 1);
    EXPECT_EQ(t->tile_map[2], 1) << "entries past the last tile read as the last";
    EXPECT_EQ(t->shading_blocks, 1);
    EXPECT_FLOAT_EQ(t->shading_uv_scale, 1.0f / 512);
    EXPECT_EQ(t->decals.items, nullptr) << "no decals file: no decal storage";
    ASSERT_NE(t->block_dirty, nullptr);
    // A ground block is 64 tiles wide. 512 / 4 = 128 tiles a side make two blocks a side, which
    // take the four lowest bits.
    EXPECT_EQ(t->block_dirty[0] & 0xf, 0xfu) << "2 x 2 ground blocks, all to be composed";

    // Freeing clears the pointers but does not zero the whole record: texture_size still reads 128
    // afterwards. The second call below meets null pointers and must not free anything twice.
    terrain_free(t);
    EXPECT_EQ(t->heights, nullptr);
    EXPECT_EQ(t->texture_size, 128);
    terrain_free(t);
}

TEST(Terrain, ShadingShadowsAndPngHeights)
{
    ScratchDir dir;
    std::string folder = dir.file("fixture");
    auto files = fixture_files();
    files["shading.ppm"] = netpbm("P6", FIXTURE_SAMPLES, FIXTURE_SAMPLES, 3, 201);
    files["shadows.pgm"] = netpbm("P5", FIXTURE_SAMPLES, FIXTURE_SAMPLES, 1, 55);
    // No colon follows this header, so the heights have to come from terrain.png, which does not
    // exist yet.
    files["terrain.hf"] = "7 2 -10 10\n";
    write_files(folder, files);
    Terrain *t = &terrain_record;

    // Without terrain.png the field is flat at the minimum.
    ASSERT_EQ(terrain_load(t, folder.c_str()), 1);
    EXPECT_EQ(t->shading[5], 100) << "shadingx2.ppm wins over shading.ppm";
    // Shadows are stored inverted from the file: 255 - 55 = 200, which is why an unshadowed sample
    // is 0.
    EXPECT_EQ(t->shadows[5], 200) << "255 in the file is lit";
    EXPECT_EQ(t->heights[12345], -10.0f);

    fs::remove(folder + "/shadingx2.ppm");
    // The largest value is 199 * 300 = 59700, which still fits 16 bits. Every pixel differs, so a
    // wrong row length shows up.
    std::vector<uint16_t> small(20 * 10);
    for (int k = 0; k < 200; k++)
        small[k] = (uint16_t)(k * 300);
    ASSERT_EQ(image_png_write_grey16((folder + "/terrain.png").c_str(), small.data(), 20, 10), 1);
    // This load runs on a record that still holds the previous track, with no free in between.
    ASSERT_EQ(terrain_load(t, folder.c_str()), 1);
    // The file holds 201, an odd value, so halving has to round down to give 100.
    EXPECT_EQ(t->shading[5], 100) << "shading.ppm is halved";
    // Maps the 16-bit range onto -10 to 10. Pixel (4, 3) is number 64 and holds 19200, which gives
    // about -4.14.
    auto expect = [](int v) { return -10.0f + 20.0f * (float)v / 65535.0f; };
    EXPECT_FLOAT_EQ(t->heights[0], expect(0));
    EXPECT_FLOAT_EQ(t->heights[3 * FIXTURE_SAMPLES + 4], expect((3 * 20 + 4) * 300));
    // A smaller image continues its last column and row.
    EXPECT_FLOAT_EQ(t->heights[3 * FIXTURE_SAMPLES + 200], expect((3 * 20 + 19) * 300));
    // The far corner, sample (256, 256), falls back to the image's last pixel, (19, 9), which is
    // number 199.
    EXPECT_FLOAT_EQ(t->heights[FIXTURE_SAMPLES * FIXTURE_SAMPLES - 1], expect(199 * 300));
    terrain_free(t);
}

// A 3 x 3 field by hand, 2 ft apart.
struct SmallField {
    float heights[9] = {0, 1, 2, 10, 20, 40, 100, 200, 400};
    Terrain *t = &terrain_record;
    SmallField()
    {
        // Sets only the sample count, the spacing and the heights. All else in the shared record
        // stays as earlier tests left it, so a query tested this way must not depend on more.
        t->samples = 3;
        t->spacing = 2;
        t->heights = heights;
    }
    // The record outlives this object and only borrowed its array. Clearing the pointer keeps a
    // later load or free from touching memory it does not own.
    ~SmallField() { t->heights = nullptr; }
    float h(int i, int j) const { return heights[j * 3 + i]; }
};

TEST(Terrain, HeightFollowsTheCellDiagonals)
{
    // The heights rise unevenly so that the two diagonals of a cell disagree. In the middle of
    // cell (0, 0) the right one gives (0 + 20) / 2 = 10, the wrong one (1 + 10) / 2 = 5.5. In cell
    // (1, 0) it is 11 against 20.5.
    SmallField f;
    for (int j = 0; j < 3; j++)
        for (int i = 0; i < 3; i++)
            EXPECT_FLOAT_EQ(terrain_height(f.t, 2.0f * i, 2.0f * j), f.h(i, j));
    // Cell (0, 0), same parity: the diagonal joins (0, 0) and (1, 1).
    EXPECT_FLOAT_EQ(terrain_height(f.t, 1, 1), (f.h(0, 0) + f.h(1, 1)) / 2);
    // Cell (1, 0), other parity: it joins (2, 0) and (1, 1).
    EXPECT_FLOAT_EQ(terrain_height(f.t, 3, 1), (f.h(2, 0) + f.h(1, 1)) / 2);
    // Inside a triangle the height is the plane through its corners.
    EXPECT_FLOAT_EQ(terrain_height(f.t, 1.5f, 0.5f),
                    f.h(1, 0) + (f.h(0, 0) - f.h(1, 0)) * 0.25f + (f.h(1, 1) - f.h(1, 0)) * 0.25f);
    // The other triangle of the same cell, with its right angle at (0, 1): 10 + 10 * 0.25 - 10 *
    // 0.25 = 10.
    EXPECT_FLOAT_EQ(terrain_height(f.t, 0.5f, 1.5f),
                    f.h(0, 1) + (f.h(1, 1) - f.h(0, 1)) * 0.25f + (f.h(0, 0) - f.h(0, 1)) * 0.25f);
    // Outside, the edge goes on; wild positions read the nearest corner.
    EXPECT_FLOAT_EQ(terrain_height(f.t, -50, 2), f.h(0, 1));
    // 1e30 does not fit an integer, and converting it would be undefined, so the position must be
    // clamped while it is still a float. Here that gives the last row, height 200.
    EXPECT_FLOAT_EQ(terrain_height(f.t, 2, 1e30f), f.h(1, 2));
    EXPECT_FLOAT_EQ(terrain_height(f.t, INFINITY, -INFINITY), f.h(2, 0));
    // NaN fails every ordered comparison, so a plain clamp can let it through. It has to end up at
    // index 0 on both axes.
    EXPECT_FLOAT_EQ(terrain_height(f.t, NAN, NAN), f.h(0, 0));
}

TEST(Terrain, NormalIsUpwardAcrossTheTriangleUnderThePoint)
{
    SmallField f;
    float n[3];
    // On the plane h = x / 2 + z / 4 every triangle, of either diagonal, gives the same normal.
    for (int k = 0; k < 9; k++)
        f.heights[k] = (float)(k % 3) + (float)(k / 3) * 0.5f;
    // The points include one on a diagonal and one close to the far corner, in the last cell.
    for (auto [x, z] : {std::pair{0.5f, 0.5f}, {1.5f, 1.8f}, {3, 0.5f}, {3.9f, 3.9f}}) {
        terrain_normal(f.t, x, z, n);
        // The normal is not of unit length. It is (-slope in x, 1, -slope in z) times the spacing
        // squared: 4 * (-0.5, 1, -0.25) = (-2, 4, -1).
        EXPECT_FLOAT_EQ(n[0], -2) << x << ", " << z;
        EXPECT_FLOAT_EQ(n[1], 4) << "spacing squared";
        EXPECT_FLOAT_EQ(n[2], -1);
    }
    // On uneven ground it stands square on the triangle's own slope.
    f.heights[4] = 7;
    // Each point lies well inside its triangle, so the 0.01 ft steps below stay on the same plane
    // and measure one slope.
    for (auto [x, z] : {std::pair{1.5f, 0.5f}, {0.5f, 1.5f}, {2.5f, 2.2f}}) {
        terrain_normal(f.t, x, z, n);
        EXPECT_GT(n[1], 0);
        float dx = terrain_height(f.t, x + 0.01f, z) - terrain_height(f.t, x, z);
        float dz = terrain_height(f.t, x, z + 0.01f) - terrain_height(f.t, x, z);
        // The step (0.01, dx, 0) lies in the triangle, so its dot product with the normal must
        // vanish. The tolerance allows for the rounding in a difference of two close heights.
        EXPECT_NEAR(n[0] * 0.01f + n[1] * dx, 0, 1e-3) << x << ", " << z;
        EXPECT_NEAR(n[2] * 0.01f + n[1] * dz, 0, 1e-3) << x << ", " << z;
    }
}

TEST(Terrain, SmoothedHeightWeighsTheSamplesAround)
{
    SmallField f;
    EXPECT_FLOAT_EQ(terrain_height_smoothed(f.t, 2, 2, 0), f.h(1, 1)) << "radius 0 on a sample";
    for (float &h : f.heights)
        h = 7;
    // On level ground the result is 7 only if the weights are divided by their sum. The square of
    // 1e30 is beyond a float, so the huge radius checks that no infinity spoils that division.
    for (float radius : {0.0f, 1.0f, 3.5f, 1e30f})
        EXPECT_FLOAT_EQ(terrain_height_smoothed(f.t, 1.3f, 2.9f, radius), 7) << radius;
    // A ramp along x is its own mean around the middle sample.
    for (int j = 0; j < 3; j++)
        for (int i = 0; i < 3; i++)
            f.heights[j * 3 + i] = (float)i;
    // The samples at equal distance on either side, 0 and 2, weigh the same and average to the
    // middle one, 1.
    EXPECT_FLOAT_EQ(terrain_height_smoothed(f.t, 2, 2, 1.5f), 1);
    EXPECT_TRUE(isfinite(terrain_height_smoothed(f.t, NAN, 2, 1)));
}

// Names of the .tmp entries in a folder, directories included. Directory order is unspecified and
// the names are not sorted, so comparing the result with a list works only for at most one name.
std::vector<std::string> leftovers(const std::string &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".tmp")
            names.push_back(entry.path().filename().string());
    return names;
}

TEST(Terrain, SaveAndReloadGiveTheSameGround)
{
    ScratchDir dir;
    std::string from = dir.file("from"), to = dir.file("to");
    auto files = fixture_files();
    files["decals"] = "[ 10 20 ] 0.5 8 1 @decal.png\n";
    ASSERT_EQ(load_fixture(dir.path, "from", files), from);
    // A load refuses a track without tile descriptions, so the target folder gets them before the
    // reload.
    write_files(to, {{"tileinfo", files["tileinfo"]}});
    Terrain *t = &terrain_record;
    ASSERT_NE(t->decals.items, nullptr) << "a decals file gives decal storage";
    t->heights[500] = 90; // above the old range: the save widens it
    // Copies, because the reload below replaces the record's own arrays.
    std::vector<float> heights(t->heights, t->heights + FIXTURE_SAMPLES * FIXTURE_SAMPLES);
    std::vector<uint8_t> tile_map(t->tile_map, t->tile_map + FIXTURE_TILES * FIXTURE_TILES);
    ASSERT_EQ(terrain_save(t, to.c_str()), 1);
    EXPECT_EQ(t->max_height, 90.0f);
    // The header ends without a colon: a save puts the heights into terrain.png, not behind the
    // header.
    EXPECT_EQ(read_text_file(to + "/terrain.hf"), "7 2.000000 0.000000 90.000000\n");
    // The save writes shading twice: doubled in shading.ppm, so 100 becomes 200, and as held in
    // shadingx2.ppm.
    EXPECT_EQ(read_text_file(to + "/shading.ppm"),
              netpbm("P6", FIXTURE_SAMPLES, FIXTURE_SAMPLES, 3, 200));
    EXPECT_EQ(read_text_file(to + "/shadingx2.ppm"), files["shadingx2.ppm"]);
    EXPECT_TRUE(fs::exists(to + "/decals"));
    EXPECT_TRUE(leftovers(to).empty());

    ASSERT_EQ(terrain_load(t, to.c_str()), 1);
    // 16 bits over 90 ft give steps of about 0.0014 ft, and a height may move by no more than one
    // step.
    for (size_t k = 0; k < heights.size(); k++)
        ASSERT_NEAR(t->heights[k], heights[k], 90.0f / 65535) << k;
    EXPECT_EQ(std::vector<uint8_t>(t->tile_map, t->tile_map + tile_map.size()), tile_map);
    EXPECT_EQ(t->shading[7], 100);

    // Saved again as loaded, the stored values and their digest stay the same.
    uint8_t digest[20];
    memcpy(digest, t->height_digest, 20);
    std::string png = read_text_file(to + "/terrain.png");
    // Decoding a stored value and encoding it again must land on the same 16-bit number. Otherwise
    // the ground would drift a little with each save.
    ASSERT_EQ(terrain_save(t, to.c_str()), 1);
    EXPECT_EQ(read_text_file(to + "/terrain.png"), png);
    ASSERT_EQ(terrain_load(t, to.c_str()), 1);
    EXPECT_EQ(memcmp(digest, t->height_digest, 20), 0);
    terrain_free(t);
}

TEST(Terrain, FlatFieldSavesZeros)
{
    ScratchDir dir;
    std::string folder = load_fixture(dir.path, "flat");
    ASSERT_NE(folder, "");
    Terrain *t = &terrain_record;
    // With the lowest and highest height equal the range is 0, and scaling by it would divide by
    // zero. Every sample is to be stored as 0 instead, which loads back as the minimum, 3.5.
    for (int k = 0; k < FIXTURE_SAMPLES * FIXTURE_SAMPLES; k++)
        t->heights[k] = 3.5f;
    ASSERT_EQ(terrain_save(t, folder.c_str()), 1);
    int32_t w, h;
    uint16_t *stored = image_png_read_grey16((folder + "/terrain.png").c_str(), &w, &h);
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(w, FIXTURE_SAMPLES);
    for (int k = 0; k < w * h; k++)
        ASSERT_EQ(stored[k], 0) << k;
    // The image reader hands over memory that the caller releases with free.
    free(stored);
    ASSERT_EQ(terrain_load(t, folder.c_str()), 1);
    EXPECT_EQ(t->heights[0], 3.5f);
    EXPECT_EQ(t->heights[FIXTURE_SAMPLES * FIXTURE_SAMPLES - 1], 3.5f);
    terrain_free(t);
}

TEST(Terrain, FailedSaveLeavesTheOldFiles)
{
    ScratchDir dir;
    std::string folder = load_fixture(dir.path, "track");
    ASSERT_NE(folder, "");
    Terrain *t = &terrain_record;
    // The first save brings the folder into its saved form, with a terrain.png to compare against;
    // the fixture keeps its heights in terrain.hf.
    ASSERT_EQ(terrain_save(t, folder.c_str()), 1);
    std::string header = read_text_file(folder + "/terrain.hf");
    std::string png = read_text_file(folder + "/terrain.png");

    // A save that got through would change both the header's maximum and the scaled heights, so
    // the comparisons below would notice a file replaced too early.
    t->heights[1000] = 500;
    fs::create_directory(folder + "/tilemap.tmp"); // cannot be opened as a file
    int mark = message_mark();
    EXPECT_EQ(terrain_save(t, folder.c_str()), 0);
    EXPECT_EQ(messages_since(mark), std::vector<std::string>{"Can't open 'tilemap'"});
    EXPECT_EQ(read_text_file(folder + "/terrain.hf"), header);
    EXPECT_EQ(read_text_file(folder + "/terrain.png"), png);
    // The only entry left is the directory made above, so the failed save has removed its own
    // temporary files.
    EXPECT_EQ(leftovers(folder), std::vector<std::string>{"tilemap.tmp"});
    terrain_free(t);
}

TEST(Terrain, GameFolderTrackSavesIntoTheHomeFolder)
{
    ScratchDir dir;
    setenv("XDG_DATA_HOME", (dir.path + "/xdg").c_str(), 1);
    setenv("RK_HOME", (dir.path + "/data").c_str(), 1);
    // The reset comes after both variables are set, so that the file layer works with the scratch
    // folders.
    file_layer_reset();
    auto files = fixture_files();
    write_files(dir.path + "/data/track", files);
    Terrain *t = &terrain_record;
    ASSERT_EQ(terrain_load(t, "@track"), 1);
    t->heights[3] = 99;
    ASSERT_EQ(terrain_save(t, "@track"), 1);
    std::string home = dir.path + "/xdg/Ruttmark/track";
    EXPECT_EQ(read_text_file(home + "/terrain.hf"), "7 2.000000 0.000000 99.000000\n");
    EXPECT_TRUE(leftovers(home).empty());
    // The track in the game folder keeps its original header: the save must not write there.
    EXPECT_EQ(read_text_file(dir.path + "/data/track/terrain.hf"), files["terrain.hf"]);
    ASSERT_EQ(terrain_load(t, "@track"), 1) << "the home copy wins, the tiles still come from data";
    EXPECT_NEAR(t->heights[3], 99, 0.01);
    terrain_free(t);
    file_layer_reset();
}

// A change to the fixture's files and the messages the load must post.
struct BadTrack {
    const char *what;
    // Edits a fresh copy of the fixture's files before they are written, so the cases do not
    // affect each other.
    std::function<void(std::map<std::string, std::string> &)> change;
    std::vector<std::string> messages; // "@" stands for the track folder
};

// A refused header posts both messages, while bad height data behind a good header posts only the
// second. Must stay above the table, which copies these strings during static initialization.
const std::string bad_header[] = {"Bad height field parameters", "Error reading heights"};

// Adds the colon that announces raw heights, but no heights after it.
std::string raw_header(const char *header)
{
    return std::string(header) + ":";
}

// 1e39 is above the largest float, about 3.4e38, and becomes infinite; -3e38 and 3e38 each fit,
// but their difference does not. The messages for missing files name shading.ppm and texturelist
// because those are the fallbacks, tried after shadingx2.ppm and tileinfo. The last case expects
// no message, though the load still fails.
const BadTrack bad_tracks[] = {
    {"no header", [](auto &f) { f["terrain.hf"] = "seven"; },
     {bad_header[0], bad_header[1]}},
    {"three numbers", [](auto &f) { f["terrain.hf"] = "7 2 0"; }, {bad_header[0], bad_header[1]}},
    {"5 levels", [](auto &f) { f["terrain.hf"] = raw_header("5 2 0 64\n"); },
     {bad_header[0], bad_header[1]}},
    {"12 levels", [](auto &f) { f["terrain.hf"] = raw_header("12 2 0 64\n"); },
     {bad_header[0], bad_header[1]}},
    {"zero spacing", [](auto &f) { f["terrain.hf"] = raw_header("7 0 0 64\n"); },
     {bad_header[0], bad_header[1]}},
    {"negative spacing", [](auto &f) { f["terrain.hf"] = raw_header("7 -2 0 64\n"); },
     {bad_header[0], bad_header[1]}},
    {"infinite spacing", [](auto &f) { f["terrain.hf"] = raw_header("7 1e39 0 64\n"); },
     {bad_header[0], bad_header[1]}},
    {"infinite height", [](auto &f) { f["terrain.hf"] = raw_header("7 2 0 1e39\n"); },
     {bad_header[0], bad_header[1]}},
    {"infinite range", [](auto &f) { f["terrain.hf"] = raw_header("7 2 -3e38 3e38\n"); },
     {bad_header[0], bad_header[1]}},
    {"short raw heights", [](auto &f) { f["terrain.hf"].resize(f["terrain.hf"].size() - 1); },
     {"Error reading heights"}},
    {"broken terrain.png",
     [](auto &f) {
         // A missing terrain.png means a flat field, but one that is present and unreadable must
         // fail the load.
         f["terrain.hf"] = "7 2 0 64\n";
         f["terrain.png"] = "\x89PNG\r\n\x1a\n and then nothing";
     },
     {"Error reading heights"}},
    {"no terrain.hf", [](auto &f) { f.erase("terrain.hf"); }, {"Can't open '@/terrain.hf'"}},
    {"no shading",
     [](auto &f) { f.erase("shadingx2.ppm"); }, {"Can't open '@/shading.ppm'"}},
    {"shading not an image", [](auto &f) { f["shadingx2.ppm"] = "P6\n"; },
     {"Error reading shading"}},
    {"shading of another size",
     [](auto &f) { f["shadingx2.ppm"] = netpbm("P6", 10, 10, 3, 1); },
     {"Bad shading dimensions (10x10)"}},
    {"no tile descriptions", [](auto &f) { f.erase("tileinfo"); }, {"Can't open '@/texturelist'"}},
    {"no tile map", [](auto &f) { f.erase("tilemap"); }, {"Can't open '@/tilemap'"}},
    {"short tile map", [](auto &f) { f["tilemap"].resize(100); }, {"Error reading tilemap"}},
    {"shadows not an image", [](auto &f) { f["shadows.pgm"] = "P5\n3"; },
     {"Error reading shadows"}},
    {"shadows of another size", // logged only
     [](auto &f) { f["shadows.pgm"] = netpbm("P5", FIXTURE_SAMPLES, 2, 1, 0); }, {}},
};

TEST(Terrain, RefusesBrokenTracks)
{
    for (const BadTrack &bad : bad_tracks) {
        ScratchDir dir;
        std::string folder = dir.file("bad");
        auto files = fixture_files();
        bad.change(files);
        write_files(folder, files);
        Terrain *t = &terrain_record;
        int mark = message_mark();
        EXPECT_EQ(terrain_load(t, folder.c_str()), 0) << bad.what;
        std::vector<std::string> expected;
        for (std::string m : bad.messages) {
            size_t at = m.find('@');
            if (at != std::string::npos)
                m.replace(at, 1, folder);
            expected.push_back(m);
        }
        // Compares the whole list, so an extra message or another order fails as well.
        EXPECT_EQ(messages_since(mark), expected) << bad.what;
        // A refused load leaves an empty record behind, even when it failed after the heights were
        // read, so no free is needed here.
        EXPECT_EQ(t->heights, nullptr) << bad.what;
        EXPECT_EQ(t->shading, nullptr) << bad.what;
        EXPECT_EQ(t->tile_map, nullptr) << bad.what;
        EXPECT_EQ(t->levels, 0) << bad.what;
    }
}

// Tile descriptions that describe no tile leave every tile map entry as it is: the clamp to the
// last tile is 255 then, and every tile of the tables is empty.
TEST(Terrain, TileDescriptionsWithoutATileLoadWithNoTiles)
{
    struct Case {
        const char *what;
        std::function<void(std::map<std::string, std::string> &)> change;
    } cases[] = {
        {"tileinfo without addtile", [](auto &f) { f["tileinfo"] = "texture @a.png\nfriction 1 2\n"; }},
        {"empty tileinfo", [](auto &f) { f["tileinfo"] = ""; }},
        {"blank texturelist",
         [](auto &f) {
             // The older list is read only when tileinfo is absent, so that file has to go first.
             f.erase("tileinfo");
             f["texturelist"] = "\n  \n";
         }},
    };
    for (const Case &c : cases) {
        ScratchDir dir;
        auto files = fixture_files();
        c.change(files);
        // Both values lie far past the fixture's two tiles and would come back changed if the
        // usual clamp applied.
        files["tilemap"][5] = (char)200;
        files["tilemap"][6] = (char)255;
        ASSERT_NE(load_fixture(dir.path, "fixture", files), "") << c.what;
        Terrain *t = &terrain_record;
        EXPECT_EQ(t->tile_count, 0) << c.what;
        EXPECT_EQ(t->tile_map[1], 1) << c.what;
        EXPECT_EQ(t->tile_map[5], 200) << c.what;
        EXPECT_EQ(t->tile_map[6], 255) << c.what;
        // 255 is the highest index a map byte can hold, so the tables need an entry even there.
        EXPECT_EQ(t->tile_textures[255], 0u) << c.what;
        EXPECT_EQ(t->tile_roost[255][0].mode, 0) << c.what;
        terrain_free(t);
    }
}

// Six levels are the fewest with a whole ground block: 64 tiles a side, one block, one shading
// block, and the coarsest ring's window at 0, reaching past the field.
TEST(Terrain, SixLevelsLoadWithOneBlock)
{
    ScratchDir dir;
    ASSERT_NE(load_fixture(dir.path, "six", fixture_files(6)), "");
    Terrain *t = &terrain_record;
    EXPECT_EQ(t->levels, 6);
    // 2^(6 + 1) + 1 = 129 samples, and 128 gaps of 2 ft make 256.
    EXPECT_EQ(t->samples, 129);
    EXPECT_EQ(t->extent, 256.0f);
    EXPECT_EQ(t->shading_blocks, 1);
    EXPECT_EQ(t->block_dirty[0] & 0xf, 0x1u) << "one ground block";
    // The far corner lies on the last sample, with no cell beyond it to interpolate in.
    EXPECT_FLOAT_EQ(terrain_height(t, 2 * 128, 2 * 128), fixture_height(128, 128));
    // The eye is near the far side on one axis and near the start on the other, yet neither moves
    // the window. The origin begins at -1 so that a value never written is noticed.
    for (int ring : {4, 5}) {
        int32_t origin[2] = {-1, -1};
        const int32_t eye_cell[2] = {120, 7};
        terrain_ring_origin(t, ring, eye_cell, origin);
        EXPECT_EQ(origin[0], 0) << "ring " << ring;
        EXPECT_EQ(origin[1], 0) << "ring " << ring;
    }
    terrain_free(t);
}

} // namespace
