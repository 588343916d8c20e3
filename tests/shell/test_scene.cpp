// The scene's rules without a window: the projection's extents, the riders' fades, the flaggers'
// textures and walk, and the billboard order.
#include "bike/bike_controls.h"
#include "net/net_client.h"
#include "race/race_start.h"
#include "race/standings.h"
#include "services/util/memory.h"
#include "shell/scene.h"
#include "shell/settings.h"
#include "tests/bike/dynamics_world.h"
#include "world/billboards.h"
#include "world/lighting.h"
#include "world/roost.h"
#include "world/terrain.h"
#include "world/timing_gates.h"
#include "world/track_loader.h"

#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <vector>

namespace {

TEST(Projection, WideWindowsSeeMoreAtTheSidesAndTallOnesSpanTheWidth)
{
    settings.fov.value = 110;
    float t = tanf(55 * 3.14159265f / 180);
    view_set_projection(1200, 900);
    float tall = view_half_height;
    EXPECT_NEAR(view_half_width, t, 1e-5f);
    view_set_projection(1600, 900);
    EXPECT_NEAR(view_half_height, tall, 1e-5f) << "the same vertical extent";
    EXPECT_NEAR(view_half_width, t * 0.75f * 1600 / 900, 1e-5f);
    view_set_projection(640, 960);
    EXPECT_NEAR(view_half_width, t, 1e-5f);
    EXPECT_NEAR(view_half_height, t * 1.5f, 1e-5f);
}

struct RiderFades : ::testing::Test {
    DynamicsWorld world;
    void SetUp() override
    {
        world.ground([](float, float) { return 0.0f; });
        rider_bikes[0] = world.add_bike("av250(2009)", 100, 100);
        rider_kinds[0] = SLOT_PLAYER;
        rider_bikes[1] = world.add_bike("av250(2009)", 100, 100);
        rider_kinds[1] = SLOT_REMOTE;
        rider_bikes[2] = world.add_bike("av250(2009)", 130, 100);
        rider_kinds[2] = SLOT_AUTOPILOT;
    }
    void TearDown() override
    {
        for (int i = 0; i < 3; i++)
            rider_bikes[i] = nullptr;
        net_socket = -1;
        settings.ghost_fade_distance.value = 10;
    }
    // The ghost's frame d ft from the player's along x.
    void ghost_at(float d)
    {
        const dReal *p = dBodyGetPosition(bike_frame_body(rider_bikes[0]));
        dBodySetPosition(bike_frame_body(rider_bikes[1]), p[0] + d, p[1], p[2]);
    }
};

TEST_F(RiderFades, AGhostFadesNearThePlayerAndAStaleOnlineRiderVanishes)
{
    ASSERT_EQ(scene_player_slot(), 0);
    struct Row {
        double fade_distance;
        float d, fade;
    };
    const Row rows[] = {{10, 4, 0}, {10, 7.5f, 0.5f}, {10, 12, 1}, {20, 15, 0.5f},
                        {0, 0.5f, 1}}; // no fade distance: no fade, not a division by zero
    for (const Row &r : rows) {
        settings.ghost_fade_distance.value = r.fade_distance;
        ghost_at(r.d);
        EXPECT_NEAR(scene_rider_fade(1, 0), r.fade, 1e-4f) << r.fade_distance << " " << r.d;
    }
    ghost_at(1);
    EXPECT_EQ(scene_rider_fade(0, 0), 1.0f) << "the player itself";
    EXPECT_EQ(scene_rider_fade(2, 0), 1.0f) << "a robot";
    EXPECT_EQ(scene_rider_fade(1, -1), 1.0f) << "no local player: a demo alone";

    net_socket = 3; // online
    current_tick = 1000;
    net_last_tick[1] = 1000 - 128;
    EXPECT_EQ(scene_rider_fade(1, 0), 0.0f) << "its last state is a second old";
    net_last_tick[1] = 1000 - 127;
    EXPECT_EQ(scene_rider_fade(1, 0), 1.0f);
    net_last_tick[1] = 0;
    net_my_slot = 1;
    EXPECT_EQ(scene_rider_fade(1, 0), 1.0f) << "the player's own server slot never fades";
    net_my_slot = 40;
}

// The track's object arrays as a load leaves them, with the roost particles' billboards first.
struct SceneObjects : ::testing::Test {
    void SetUp() override
    {
        mem_grow_array_create(&billboard_sort_list, (int32_t)sizeof(int32_t));
        mem_grow_array_create(&billboards, (int32_t)sizeof(Billboard));
        mem_grow_array_create(&section_flaggers, (int32_t)sizeof(SectionFlagger));
        for (int i = 0; i < ROOST_PARTICLES; i++)
            billboard_add(0, 0, 0, 0.5f, 1, nullptr);
    }
    void TearDown() override
    {
        for (GrowArray *a : {&billboard_sort_list, &billboards, &section_flaggers}) {
            free(a->items);
            *a = GrowArray{};
        }
        first_lap_gates = normal_lap_gates = 0;
        standings_count = 0;
    }
    // A billboard with a made-up texture; no GL context gives real ones.
    int add(float x, float z, TextureId texture, float width = 1)
    {
        int i = billboard_add(x, 0, z, 2, width / 2, nullptr);
        ((Billboard *)billboards.items)[i].texture = texture;
        return i;
    }
    Billboard &at(int i) { return ((Billboard *)billboards.items)[i]; }
    std::vector<int> sorted(const float eye[3], const float o[9])
    {
        float right[3];
        int n = billboards_sort(eye, o, right);
        const int32_t *list = (const int32_t *)billboard_sort_list.items;
        return std::vector<int>(list, list + n);
    }
};

// Looking along -z from the origin: the backward axis is +z.
const float EYE[3] = {0, 1, 0};
const float ALONG_MINUS_Z[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

TEST_F(SceneObjects, BillboardsSortFarToNearStablyAndOnlyInFrontOfTheEye)
{
    billboard_lookahead = 1; // pure depth order
    int near = add(0, -10, 1), far = add(5, -50, 1), tie_a = add(-3, -30, 2),
        tie_b = add(3, -30, 2), behind = add(0, 10, 1), hidden = add(0, -20, 1);
    at(hidden).a = 0;
    int particle = ROOST_PARTICLES - 1; // flies level with "near" but sorts as nearer by its width
    at(particle).texture = 3;
    at(particle).z = -10;
    std::vector<int> want = {far, tie_a, tie_b, near, particle};
    EXPECT_EQ(sorted(EYE, ALONG_MINUS_Z), want);
    EXPECT_EQ(((int32_t *)billboard_sort_list.items)[5], -1) << "the list ends";
    EXPECT_EQ(at(near).sort_key, (int32_t)floor(-10.0 * 1024 + 16777216));
    (void)behind;

    // Swapping the two at equal depth in the list swaps them in the order.
    std::swap(at(tie_a), at(tie_b));
    EXPECT_EQ(sorted(EYE, ALONG_MINUS_Z), want);
    EXPECT_FLOAT_EQ(at(want[1]).x, 3.0f);

    const float straight_down[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
    EXPECT_TRUE(sorted(EYE, straight_down).empty()) << "a vertical view draws none";
}

TEST_F(SceneObjects, SameTextureComesForwardOnlyPastBillboardsItDoesNotOverlap)
{
    billboard_lookahead = 8;
    // Far to near: a tree, a sign off to the left, a second tree off to the right.
    int tree = add(0, -60, 1), sign = add(-20, -50, 2), tree2 = add(20, -40, 1);
    std::vector<int> grouped = {tree, tree2, sign};
    EXPECT_EQ(sorted(EYE, ALONG_MINUS_Z), grouped);
    billboard_lookahead = 1;
    std::vector<int> depth = {tree, sign, tree2};
    EXPECT_EQ(sorted(EYE, ALONG_MINUS_Z), depth);

    // A sign straight in front of the far tree's line of sight blocks the move.
    billboard_lookahead = 8;
    at(sign).x = 15;
    at(sign).z = -30; // between tree and tree2 in depth, covering tree2 from the eye
    at(tree2).x = 10;
    at(tree2).z = -20;
    depth = {tree, sign, tree2};
    EXPECT_EQ(sorted(EYE, ALONG_MINUS_Z), depth);
}

TEST_F(SceneObjects, FlaggersFollowTheGateAndTheLeadersLap)
{
    static int32_t sequence[6] = {0, 1, 2, 0, 1, 2};
    static TimingGate gates[3] = {};
    gate_sequence = sequence;
    timing_gates = gates;
    timing_gate_count = 3;
    first_lap_gates = 3;
    normal_lap_gates = 3;

    int b = add(10, -10, 0);
    start_flagger.billboard = b;
    for (int k = 0; k < START_FLAGGER_TEXTURES; k++)
        start_flagger.textures[k] = (TextureId)(100 + k);
    const float a[3] = {0, 1, 0}, bpt[3] = {8, 3, 0};
    memcpy(start_flagger.point_a, a, sizeof a);
    memcpy(start_flagger.point_b, bpt, sizeof bpt);
    start_flagger.walk_duration = 2;
    race_gate_ready_tick = 300; // 2.34 s: the gate-ready second G is 2
    struct When {
        float seconds;
        TextureId texture;
        float x;
    };
    const When walk[] = {{2.05f, 100, 0}, {2.2f, 101, 0}, {2.9f, 102, 0}, {3.5f, 103, 2},
                         {5.0f, 104, 8}, {9.0f, 104, 8}};
    for (const When &w : walk) {
        current_tick = (int)lroundf(w.seconds * 128);
        scene_animate_flaggers();
        EXPECT_EQ(at(b).texture, w.texture) << w.seconds;
        EXPECT_NEAR(at(b).x, w.x, 1e-3f) << w.seconds;
    }
    EXPECT_NEAR(at(b).y, 3.0f, 1e-4f) << "B's height over the flat ground";
    start_flagger.billboard = -1;

    // A laps-only race of 5: the third texture on the last lap, the fourth from the finish on.
    int lb = add(0, -10, 0);
    lap_flagger.billboard = lb;
    for (int k = 0; k < LAP_FLAGGER_TEXTURES; k++)
        lap_flagger.textures[k] = (TextureId)(200 + k);
    race_finish_lap = 5;
    race_halfway_lap = 3;
    standings_count = 1;
    standings[0].slot = 0;
    struct Lap {
        int gates_passed;
        TextureId texture;
    };
    const Lap laps[] = {{0, 200}, {2, 200}, {8, 201}, {10, 201}, {11, 202}, {14, 203}, {20, 203}};
    for (const Lap &l : laps) {
        standings[0].gates_passed = l.gates_passed;
        scene_animate_flaggers();
        EXPECT_EQ(at(lb).texture, l.texture) << l.gates_passed;
    }
    lap_flagger.billboard = -1;
    gate_sequence = nullptr;
    timing_gates = nullptr;
    timing_gate_count = 0;
}

} // namespace
