// Roost: wheels throwing dirt and splashes by the tile under them, the particle pool, and the
// ground the particles dig and lay down with erosion on.
#include "bike/bike_roost.h"
#include "services/util/render_params.h"
#include "services/util/rng.h"
#include "tests/bike/dynamics_world.h"
#include "world/roost.h"
#include "world/terrain.h"
#include "world/terrain_tiles.h"

#include <gtest/gtest.h>

#include <math.h>

namespace {

const char BIKE[] = "av250(2009)";
const float GROUND = 10;

int live_count()
{
    int n = 0;
    for (RoostParticle *p = roost_live; p; p = p->next)
        n++;
    return n;
}

double height_sum()
{
    double s = 0;
    size_t count = (size_t)terrain->samples * terrain->samples;
    for (size_t k = 0; k < count; k++)
        s += terrain->heights[k];
    return s;
}

// A flat field whose one tile throws roost of the given mode, and a bike on it.
struct RoostField {
    explicit RoostField(int mode)
    {
        world.ground([](float, float) { return GROUND; }, 8, 4);
        RoostType *slot = &terrain->tile_roost[0][0];
        terrain_roost_defaults(slot);
        slot->mode = mode;
        bike = world.add_bike(BIKE, 500, 500, 0);
        roost_frequency = 1000;
        roost_erode = 0;
        rng_seed(5489); // as a race start seeds it
    }
    ~RoostField()
    {
        roost_frequency = 0;
        roost_erode = 0;
    }
    // The rear wheel spinning forward fast while the bike stands.
    void spin_rear(float rate)
    {
        dBodyID wheel = bike->bodies[BODY_REAR_WHEEL];
        dVector3 w;
        dBodyVectorToWorld(wheel, -rate, 0, 0, w);
        dBodySetAngularVel(wheel, w[0], w[1], w[2]);
    }
    DynamicsWorld world;
    Bike *bike;
};

TEST(Roost, SpinningRearWheelThrowsBehindOnDirtOnly)
{
    for (int mode : {1, 0}) {
        RoostField f(mode);
        f.world.tick(16); // settle on the ground
        float rear_z = (float)dBodyGetPosition(f.bike->bodies[BODY_REAR_WHEEL])[2];
        int thrown = 0, behind = 0;
        for (int k = 0; k < 4; k++) {
            f.spin_rear(80);
            f.world.tick();
            for (RoostParticle *p = roost_live; p; p = p->next) {
                thrown++;
                behind += p->velocity[2] > 0 && p->position[2] > rear_z - 1;
                ASSERT_TRUE(isfinite(p->position[0]) && isfinite(p->velocity[1]));
            }
        }
        if (mode == 0) {
            EXPECT_EQ(thrown, 0);
            continue;
        }
        ASSERT_GT(thrown, 0);
        // Each wheel throws at most 10 of a slot per tick at the highest density.
        EXPECT_LE(live_count(), 4 * 10 * 2);
        EXPECT_GT(behind, thrown * 3 / 4);
    }
}

TEST(Roost, SplashFromAStandingWheelStaysFinite)
{
    RoostField f(2);
    f.world.tick(16);
    // Exactly still: no path along the ground to splash along.
    dBodySetLinearVel(f.bike->bodies[BODY_REAR_WHEEL], 0, 0, 0);
    bike_roost_wheel(&f.bike->rear_contact, 1, 10, (float)(2 * M_PI));
    ASSERT_GT(live_count(), 0);
    for (RoostParticle *p = roost_live; p; p = p->next)
        for (int k = 0; k < 3; k++)
            EXPECT_TRUE(isfinite(p->position[k]) && isfinite(p->velocity[k]));
}

TEST(Roost, FrequencyZeroThrowsNothing)
{
    RoostField f(1);
    roost_frequency = 0;
    f.world.tick(16);
    f.spin_rear(80);
    f.world.tick(4);
    EXPECT_EQ(live_count(), 0);
}

// One particle dug out at one place and laid down at another: with erosion the ground loses
// its dig there and gains it where the particle lands; without, nothing changes.
TEST(RoostParticles, LandingDepositsWithErosion)
{
    for (float erode : {0.0f, 1.0f}) {
        RoostField f(1);
        roost_erode = erode;
        const float start[3] = {400, GROUND + 0.1f, 400}, velocity[3] = {20, 16, 0};
        double before = height_sum();
        ASSERT_EQ(roost_spawn(start, velocity, 1.0f, &terrain->tile_roost[0][0]), 1);
        EXPECT_EQ(roost_live->size_byte, 255);
        EXPECT_NEAR(height_sum() - before, -0.25 * erode, 1e-4);
        float dug = terrain_height(terrain, 400, 400);
        int ticks = 0;
        while (roost_live && ticks < 1000) {
            roost_update();
            ticks++;
        }
        ASSERT_EQ(roost_live, nullptr);
        EXPECT_NEAR(height_sum(), before, 1e-4);
        float landed_x = 400 + 20 * 1.0f; // about a second of flight at 20 ft/s less drag
        EXPECT_GT(ticks, 64);
        if (erode == 0) {
            EXPECT_EQ(dug, GROUND);
            continue;
        }
        EXPECT_LT(dug, GROUND);
        // Somewhere ahead of the start the ground was raised.
        float highest = GROUND;
        for (float x = 402; x < landed_x + 8; x += 1)
            highest = fmaxf(highest, terrain_height(terrain, x, 400));
        EXPECT_GT(highest, GROUND);
    }
}

TEST(RoostParticles, FullPoolRefusesAndDigClamps)
{
    RoostField f(1);
    const RoostType *type = &terrain->tile_roost[0][0];
    const float at[3] = {400, 100, 400}, up[3] = {0, 10, 0};
    ASSERT_EQ(roost_spawn(at, up, -1.0f, type), 1);
    EXPECT_EQ(roost_live->size_byte, 0);
    for (int k = 1; k < ROOST_PARTICLES; k++)
        ASSERT_EQ(roost_spawn(at, up, 0.1f, type), 1);
    EXPECT_EQ(roost_free, nullptr);
    EXPECT_EQ(roost_spawn(at, up, 0.1f, type), 0);
    EXPECT_EQ(live_count(), ROOST_PARTICLES);
    roost_reset();
    EXPECT_EQ(roost_live, nullptr);
    EXPECT_EQ(roost_free, &roost_pool[0]);
}

} // namespace
