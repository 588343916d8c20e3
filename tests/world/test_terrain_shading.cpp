// The lit colour of a sample under a light, the shading block images, and deformation.
#include "world/terrain.h"
#include "world/terrain_shading.h"

#include "tests/support/test_files.h"
#include "tests/world/world_fixtures.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>
#include <vector>

namespace {

// A 5 x 5 plane h = slope x i x spacing, 2 ft apart, with one shadow value everywhere.
struct Plane {
    // The record points straight into these two arrays, so a Plane must outlive every use of the
    // terrain it sets up.
    float heights[25];
    uint8_t shadows[25];
    Terrain *t = &terrain_record;
    Plane(float slope, uint8_t shadow)
    {
        // k % 5 is the column, so heights change along x only. With slope 1 each row holds 0, 2,
        // 4, 6, 8, a rise of 2 over every 2 ft, which is 45 degrees.
        for (int k = 0; k < 25; k++)
            heights[k] = slope * (float)(k % 5) * 2;
        memset(shadows, shadow, sizeof shadows);
        t->samples = 5;
        t->spacing = 2;
        t->heights = heights;
        t->shadows = shadows;
    }
    // Clears the pointers before the arrays go away, since terrain_record is global and would
    // otherwise keep addresses of a dead object.
    ~Plane()
    {
        t->heights = nullptr;
        t->shadows = nullptr;
    }
};

struct LitCase {
    const char *what;
    float slope;
    uint8_t shadow;
    TerrainLight light;
    uint8_t rgb[3];
};

// One over the square root of two, the x and y parts of a unit vector at 45 degrees. It makes the
// sun stand square to the slope 1 plane, or lie exactly along it.
const float r2 = 0.70710677f;

const LitCase lit_cases[] = {
    {"flat under a high sun", 0, 0, {{0, 1, 0}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}}, {191, 191, 191}},
    {"fully shadowed", 0, 255, {{0, 1, 0}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}}, {63, 63, 63}},
    {"partly shadowed", 0, 102, {{0, 1, 0}, {1, 1, 1}, {0, 0, 0}}, {76, 76, 76}},
    {"sun on the horizon", 0, 0, {{1, 0, 0}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}}, {63, 63, 63}},
    {"slope facing the sun", 1, 0, {{-r2, r2, 0}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}}, {191, 191, 191}},
    {"slope under a high sun", 1, 0, {{0, 1, 0}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}}, {153, 153, 153}},
    {"slope facing away", 1, 0, {{r2, r2, 0}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}}, {63, 63, 63}},
    {"coloured light", 0, 0, {{0, 1, 0}, {1, 0.5f, 0}, {0, 0.25f, 0.5f}}, {127, 95, 63}},
    {"too bright", 0, 0, {{0, 1, 0}, {2, 2, 2}, {1, 1, 1}}, {255, 255, 255}},
};

TEST(LitColour, SunSlopeShadowAndAmbient)
{
    for (const LitCase &c : lit_cases) {
        Plane plane(c.slope, c.shadow);
        uint8_t rgb[3];
        terrain_lit_colour(plane.t, &c.light, 2, 2, rgb);
        EXPECT_EQ(rgb[0], c.rgb[0]) << c.what;
        EXPECT_EQ(rgb[1], c.rgb[1]) << c.what;
        EXPECT_EQ(rgb[2], c.rgb[2]) << c.what;
    }
    // Indices outside the grid read the clamped border sample.
    Plane plane(0, 0);
    // On a 5 x 5 grid, column 90 clamps to 4 and row -7 clamps to 0, the same corner that the
    // first call names directly.
    uint8_t inside[3], outside[3];
    terrain_lit_colour(plane.t, &lit_cases[0].light, 4, 0, inside);
    terrain_lit_colour(plane.t, &lit_cases[0].light, 90, -7, outside);
    EXPECT_EQ(memcmp(inside, outside, 3), 0);
}

TEST(ShadingBlocks, ImageCoversItsSamplesWithAMargin)
{
    ScratchDir dir;
    ASSERT_NE(load_fixture(dir.path, "fixture"), "");
    Terrain *t = &terrain_record;
    for (int j = 0; j < FIXTURE_SAMPLES; j++)
        for (int i = 0; i < FIXTURE_SAMPLES; i++) {
            // Colours are three bytes per sample, row after row. Red takes the column and green
            // the row, so a texel read later tells which sample it came from.
            uint8_t *rgb = t->shading + (j * FIXTURE_SAMPLES + i) * 3;
            rgb[0] = (uint8_t)i;
            rgb[1] = (uint8_t)j;
            rgb[2] = 7;
        }
    int32_t w, h;
    // The returned image is the terrain's own scratch buffer, so the test reads it in place and
    // does not free it.
    uint8_t *image = terrain_shading_block_image(t, 0, 0, &w, &h);
    EXPECT_EQ(image, t->scratch);
    ASSERT_EQ(w, 512) << "256 cells and 64 of margin round up to 512";
    ASSERT_EQ(h, 512);
    auto texel = [&](int x, int y) { return image + (y * w + x) * 3; };
    // The image begins 32 samples before the block: texel 40 shows column 40 - 32 = 8 and texel 33
    // shows row 1. Texel 0 would be sample -32 and clamps to 0.
    EXPECT_EQ(texel(0, 0)[0], 0);
    EXPECT_EQ(texel(40, 33)[0], 8);
    EXPECT_EQ(texel(40, 33)[1], 1);
    EXPECT_EQ(texel(511, 300)[0], 0) << "clamped at sample 256, whose byte wraps to 0";
    EXPECT_EQ(texel(200, 100)[1], 68);
    EXPECT_EQ(image[w * h * 3 + 2], 7) << "the MIP chain follows the top level";
    terrain_free(t);
}

// Roost deformation moves the heights unless the ground is locked, darkens the shading either
// way (the clamped border samples when the point is off the field), and leaves the shading
// blocks unmarked.
TEST(Deformation, HeightsFollowTheLockAndShadingDarkensWithoutMarkingBlocks)
{
    struct Case {
        const char *what;
        // The point at x 101, z 75 darkens row 37, column 50; the point at -50, -50 darkens the
        // corner sample, index 0.
        float x, z;
        int locked;
        bool heights_move;
        int shaded_sample; // an index whose colour must change
    } cases[] = {
        {"on the field", 101, 75, 0, true, 37 * FIXTURE_SAMPLES + 50},
        {"locked", 101, 75, 1, false, 37 * FIXTURE_SAMPLES + 50},
        {"off the field", -50, -50, 0, false, 0},
    };
    for (const Case &c : cases) {
        ScratchDir dir;
        ASSERT_NE(load_fixture(dir.path, "fixture"), "");
        Terrain *t = &terrain_record;
        t->locked = c.locked;
        size_t count = (size_t)FIXTURE_SAMPLES * FIXTURE_SAMPLES;
        // Copies are taken first because terrain_deform changes both arrays in place.
        std::vector<float> heights(t->heights, t->heights + count);
        std::vector<uint8_t> shading(t->shading, t->shading + count * 3);
        terrain_deform(t, c.x, c.z, -4);
        EXPECT_EQ(memcmp(heights.data(), t->heights, count * sizeof(float)) != 0, c.heights_move)
            << c.what;
        EXPECT_EQ(t->modified, c.heights_move ? 1 : 0) << c.what;
        const uint8_t *now = t->shading + c.shaded_sample * 3;
        const uint8_t *before = shading.data() + c.shaded_sample * 3;
        // One darker channel is enough, as a channel that is already 0 cannot drop further.
        EXPECT_TRUE(now[0] < before[0] || now[1] < before[1] || now[2] < before[2]) << c.what;
        EXPECT_EQ(t->shading_dirty[0], 0u) << c.what;
        terrain_free(t);
    }
}

} // namespace
