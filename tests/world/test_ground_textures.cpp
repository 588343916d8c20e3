// Ground textures without GL: the decal grid, the clipmap rings following the eye, and what a
// relight marks for drawing again.
#include "world/ground_textures.h"

#include "services/util/render_params.h"
#include "tests/support/test_files.h"
#include "tests/world/world_fixtures.h"
#include "tools/sample_track.h"
#include "world/lighting.h"
#include "world/terrain.h"
#include "world/terrain_mesh.h"
#include "world/terrain_shading.h"
#include "world/terrain_test.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>
#include <vector>

namespace {

struct Ground : ::testing::Test {
    ScratchDir dir;
    Terrain *t = &terrain_record;
    void TearDown() override
    {
        terrain_test_capture_fans(nullptr, nullptr);
        terrain_free(t);
        ground_texture_detail = 0;
    }
    // The fixture track with decal storage; decals whose textures load need GL, so the tests
    // place theirs by hand.
    void load_with_decals()
    {
        auto files = fixture_files();
        files["decals"] = "";
        ASSERT_NE(load_fixture(dir.path, "fixture", files), "");
        ASSERT_NE(t->decals.items, nullptr);
    }
    int32_t add_decal(float x, float z, float angle, float size, float aspect)
    {
        Decal d = {7, x, z, angle, size, aspect, sinf(angle), cosf(angle)};
        kova_grow_array_append(&t->decals, &d);
        terrain_decal_grid_add(t, t->decals.count - 1);
        return t->decals.count - 1;
    }
    std::vector<int32_t> cell(int cx, int cz)
    {
        const GrowArray &list = t->decal_grid[cz * TERRAIN_DECAL_GRID + cx];
        return std::vector<int32_t>((int32_t *)list.items, (int32_t *)list.items + list.count);
    }
    std::vector<int32_t> in_rect(float x0, float z0, float x1, float z1)
    {
        const GrowArray *list = terrain_decals_in_rect(t, x0, z0, x1, z1);
        return std::vector<int32_t>((int32_t *)list->items, (int32_t *)list->items + list->count);
    }
    void clear_marks()
    {
        memset(t->block_dirty, 0, sizeof(uint32_t));
        memset(t->ring_slot_stale, 0, sizeof t->ring_slot_stale);
    }
};

using V = std::vector<int32_t>;

TEST_F(Ground, DecalGridListsEveryDecalOnceInAscendingOrder)
{
    load_with_decals();
    // Cells are 64 ft; the field's 2 x 2 ground blocks are 256 ft.
    clear_marks();
    add_decal(100, 100, 0, 8, 1);               // 0: inside cell (1, 1)
    EXPECT_EQ(t->block_dirty[0] & 0xf, 0x1u) << "the block under it is composed again";
    add_decal(128, 100, 0, 8, 1);               // 1: across cells (1, 1) and (2, 1)
    add_decal(30, 30, 0.5f, 400, 0.25f);        // 2: turned, long: many cells
    add_decal(-40, 600, 0, 4, 1);               // 3: outside, clamped into cell (0, 7)
    EXPECT_EQ(cell(1, 1), (V{0, 1, 2}));
    EXPECT_EQ(cell(2, 1), (V{1, 2}));
    EXPECT_EQ(cell(0, 7), (V{3}));
    EXPECT_EQ(cell(7, 7), V{});

    // One cell: its own list; several: merged, each index once.
    EXPECT_EQ(terrain_decals_in_rect(t, 70, 70, 120, 120), &t->decal_grid[1 * 8 + 1]);
    EXPECT_EQ(in_rect(70, 70, 190, 120), (V{0, 1, 2}));
    EXPECT_EQ(in_rect(-1000, -1000, 1000, 1000), (V{0, 1, 2, 3}));
    EXPECT_EQ(in_rect(300, 300, 310, 310), V{});

    // Removing leaves the other indices; adding an index back keeps the order.
    terrain_decal_grid_remove(t, 1);
    EXPECT_EQ(cell(1, 1), (V{0, 2}));
    EXPECT_EQ(cell(2, 1), (V{2}));
    terrain_decal_grid_add(t, 1);
    EXPECT_EQ(cell(1, 1), (V{0, 1, 2}));
    // The editor deletes a decal from the array, then rebuilds.
    Decal *decals = (Decal *)t->decals.items;
    memmove(&decals[0], &decals[1], 3 * sizeof(Decal));
    t->decals.count = 3;
    terrain_decal_grid_rebuild(t);
    EXPECT_EQ(cell(1, 1), (V{0, 1}));
    EXPECT_EQ(cell(0, 7), (V{2}));

    terrain_free(t);
    ASSERT_NE(load_fixture(dir.path, "plain"), "");
    EXPECT_EQ(terrain_decals_in_rect(t, 0, 0, 500, 500), nullptr) << "no decal storage";
    terrain_decal_grid_add(t, 0);
}

TEST_F(Ground, DecalsMarkTheRingSlotsOverThemStale)
{
    load_with_decals();
    ground_texture_detail = 0;
    t->eye[0] = t->eye[2] = 100;
    terrain_update_ground_textures(t);
    clear_marks();
    t->frame = 40;
    add_decal(100, 100, 0, 2, 1); // samples 49.5 .. 50.5
    // Ring 0 slots are 2 samples: 48..50 and 50..52 take it in x, likewise z.
    int32_t origin[2];
    terrain_ring_origin(t, 0, t->eye_cell, origin);
    int stale = 0;
    for (int k = 0; k < 16; k++)
        if (t->ring_slot_stale[0][k]) {
            stale++;
            EXPECT_EQ(t->ring_slot_stale[0][k], 40);
            EXPECT_GE((origin[0] + k % 4) * 2, 48);
            EXPECT_LE((origin[0] + k % 4) * 2, 50);
        }
    EXPECT_EQ(stale, 4);
    t->frame = 41;
    terrain_invalidate_decal(t, 0);
    EXPECT_EQ(t->ring_slot_stale[5][0], 40) << "a stale slot keeps its first stamp";
}

TEST_F(Ground, RingsFollowTheEyeKeepingTheGroundThatStays)
{
    ASSERT_NE(load_fixture(dir.path, "fixture"), "");
    ground_texture_detail = 4; // rings 4 and 5: slots of 16 and 32 tiles
    t->eye[0] = t->eye[2] = 200; // cell 100: ring 4's window starts at slot 1
    for (int frame = 0; frame < 32; frame++)
        terrain_update_ground_textures(t);
    for (int r = 4; r < 6; r++)
        for (int k = 0; k < 16; k++)
            ASSERT_EQ(t->ring_slot_ready[r][k], 1) << "one slot a frame, 32 in all";
    EXPECT_EQ(t->ring_slot_ready[3][0], 0) << "finer rings are not kept";
    for (int r = 0; r < TERRAIN_RINGS; r++)
        for (int k = 0; k < 16; k++)
            t->ring_textures[r][k] = (TextureId)(100 * r + k);

    // One ring-4 slot along x: three columns keep their ground, the fourth scrolls in.
    t->eye[0] = 264;
    terrain_update_ground_textures(t);
    int missing = 0;
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(t->ring_textures[4][i + 4 * j], (TextureId)(400 + (i + 1) % 4 + 4 * j));
            missing += !t->ring_slot_ready[4][i + 4 * j];
            if (i < 3) {
                EXPECT_EQ(t->ring_slot_ready[4][i + 4 * j], 1);
            }
        }
    EXPECT_EQ(missing, 3) << "four scrolled in, the first composed at once";
    for (int frame = 0; frame < 3; frame++)
        terrain_update_ground_textures(t);
    for (int k = 0; k < 16; k++)
        EXPECT_EQ(t->ring_slot_ready[4][k], 1);

    // Changes under ready slots: the oldest stale one goes first, one a frame, the finer ring
    // first among equals.
    t->frame = 7;
    terrain_mark_ground_changed(t, 0, 0, 10, 10); // ring 5's slot 0
    t->frame = 9;
    terrain_mark_ground_changed(t, 100, 100, 110, 110); // ring 4's slot (1, 2), ring 5's (1, 1)
    EXPECT_EQ(t->ring_slot_stale[5][0], 7);
    EXPECT_EQ(t->ring_slot_stale[4][9], 9);
    EXPECT_EQ(t->ring_slot_stale[5][5], 9);
    terrain_update_ground_textures(t);
    EXPECT_EQ(t->ring_slot_stale[5][0], 0);
    EXPECT_EQ(t->ring_slot_stale[4][9], 9);
    terrain_update_ground_textures(t);
    EXPECT_EQ(t->ring_slot_stale[4][9], 0);
    EXPECT_EQ(t->ring_slot_stale[5][5], 9);

    // The mesh takes the finest ready ring that holds a node.
    std::vector<TerrainFan> fans;
    terrain_test_capture_fans([](const TerrainFan *f, void *c) {
        ((std::vector<TerrainFan> *)c)->push_back(*f);
    }, &fans);
    terrain_draw(t);
    int rings[7] = {};
    for (const TerrainFan &fan : fans) {
        rings[fan.ring]++;
        if (fan.ring == 4) {
            int32_t span = t->levels - fan.level;
            int32_t i = ((fan.u << span) >> 4) - 2, j = ((fan.v << span) >> 4) - 1;
            EXPECT_EQ(fan.texture, t->ring_textures[4][i + 4 * j]);
        }
    }
    EXPECT_GT(rings[4], 0);
    EXPECT_GT(rings[5] + rings[6], 0) << "nodes larger than a ring-4 slot";

    // With the setting at 6 only the blocks are used and no slot is ever composed.
    ground_texture_detail = 6;
    memset(t->ring_slot_ready, 0, sizeof t->ring_slot_ready);
    for (int frame = 0; frame < 20; frame++)
        terrain_update_ground_textures(t);
    for (int r = 0; r < 6; r++)
        for (int k = 0; k < 16; k++)
            ASSERT_EQ(t->ring_slot_ready[r][k], 0);
    fans.clear();
    terrain_draw(t);
    for (const TerrainFan &fan : fans)
        ASSERT_EQ(fan.ring, TERRAIN_BLOCK_RING);
}

// On a field of 64 tiles ring 5's window (four slots of 32 tiles) reaches past the field: those
// slots are never composed nor stamped stale, and the mesh draws the field from the rest.
TEST_F(Ground, SixLevelsKeepTheRingsOnTheField)
{
    ASSERT_NE(load_fixture(dir.path, "six", fixture_files(6)), "");
    ground_texture_detail = 4;
    t->eye[0] = 250;
    t->eye[2] = 10;
    for (int frame = 0; frame < 20; frame++)
        terrain_update_ground_textures(t);
    for (int r = 4; r < 6; r++)
        for (int k = 0; k < 16; k++)
            ASSERT_EQ(t->ring_slot_ready[r][k], 1)
                << "ring " << r << " slot " << k << ": 20 composed, the rest off the field";
    memset(t->ring_slot_stale, 0, sizeof t->ring_slot_stale);
    t->frame = 5;
    terrain_mark_ground_changed(t, 0, 0, 1000, 1000);
    for (int k = 0; k < 16; k++) {
        int on_field = k % 4 < 2 && k / 4 < 2;
        EXPECT_EQ(t->ring_slot_stale[5][k], on_field ? 5 : 0) << "ring 5 slot " << k;
        EXPECT_EQ(t->ring_slot_stale[4][k], 5) << "ring 4 covers the field";
    }

    std::vector<TerrainFan> fans;
    terrain_test_capture_fans([](const TerrainFan *f, void *c) {
        ((std::vector<TerrainFan> *)c)->push_back(*f);
    }, &fans);
    t->view_dir[0] = -1;
    terrain_draw(t);
    ASSERT_FALSE(fans.empty());
    int rings[7] = {};
    for (const TerrainFan &fan : fans) {
        int32_t span = t->levels - fan.level;
        ASSERT_LT(fan.u << span, 64);
        ASSERT_LT(fan.v << span, 64);
        rings[fan.ring]++;
    }
    EXPECT_GT(rings[4], 0) << "the ring that covers the field";
}

TEST_F(Ground, RelightMarksItsShadingBlocksAndEachUploadTheGroundOverIt)
{
    std::string data = dir.file("data");
    ASSERT_EQ(sample_write_track(data.c_str()), 1);
    ASSERT_EQ(terrain_load(t, (data + "/" + SAMPLE_TRACK).c_str()), 1);
    ASSERT_EQ(t->shading_blocks, 2) << "513 samples: blocks of 448";
    int32_t p = t->samples;
    std::vector<uint8_t> before(t->shading, t->shading + (size_t)p * p * 3);

    lighting = {{0, 1, 0}, {0.2f, 0.2f, 0.2f}, {0.1f, 0.1f, 0.1f}, {}};
    TerrainLight light = {{0, 1, 0}, {0.2f, 0.2f, 0.2f}, {0.1f, 0.1f, 0.1f}};
    terrain_relight(t, 440, -5, 460, 10);
    for (int j = 0; j < p; j++)
        for (int i = 0; i < p; i++) {
            const uint8_t *rgb = t->shading + ((size_t)j * p + i) * 3;
            uint8_t lit[3];
            terrain_lit_colour(t, &light, i, j, lit);
            if (i >= 440 && i <= 460 && j <= 10)
                ASSERT_EQ(memcmp(rgb, lit, 3), 0) << i << "," << j;
            else
                ASSERT_EQ(memcmp(rgb, &before[((size_t)j * p + i) * 3], 3), 0) << i << "," << j;
        }
    EXPECT_EQ(t->shading_dirty[0] & 0xf, 0x3u) << "blocks (0, 0) and (1, 0)";

    // One block an upload, in turn; each marks the ground blocks (128 samples) it touches.
    memset(t->block_dirty, 0, sizeof(uint32_t));
    terrain_upload_shading(t, 1);
    EXPECT_EQ(t->shading_dirty[0] & 0xf, 0x2u);
    EXPECT_EQ(t->block_dirty[0] & 0xffff, 0xffffu) << "samples 0..448 reach block 3";
    memset(t->block_dirty, 0, sizeof(uint32_t));
    terrain_upload_shading(t, 1);
    EXPECT_EQ(t->shading_dirty[0] & 0xf, 0u);
    EXPECT_EQ(t->block_dirty[0] & 0xffff, 0x8888u) << "column 3 of the 4 x 4 blocks";
    terrain_upload_shading(t, 1);
    EXPECT_EQ(t->shading_upload_next, 2) << "nothing dirty: one round, back where it began";

    terrain_mark_shading_dirty(t, -100, 600, 9999, 9999);
    EXPECT_EQ(t->shading_dirty[0] & 0xf, 0xcu) << "the second row, clamped";
}

} // namespace
