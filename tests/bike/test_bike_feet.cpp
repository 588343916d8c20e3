// The fallen rider's feet: on the ground, within reach of the hips, below the hips' plane, the dab
// level running out, and feet left alone while riding.
#include "bike/bike_feet.h"
#include "bike/bike_step.h"
#include "tests/bike/dynamics_world.h"

#include <gtest/gtest.h>

#include <math.h>

namespace {

const char BIKE[] = "av250(2009)";

// A crashed bike over flat ground at 0 whose rider body stands with its hips hip_height above it.
Bike *crashed_bike(DynamicsWorld &w, float hip_height)
{
    w.ground([](float, float) { return 0.0f; });
    Bike *b = w.add_bike(BIKE, 100, 100);
    bike_crash(b);
    dBodyID rider = b->bodies[BODY_RIDER];
    const dReal *p = dBodyGetPosition(rider);
    dBodySetPosition(rider, p[0], hip_height - b->def.hips[0][1], p[2]);
    return b;
}

void hip(const Bike *b, int side, float out[3])
{
    dVector3 h;
    const float *local = b->def.hips[side];
    dBodyGetRelPointPos(b->bodies[BODY_RIDER], local[0], local[1], local[2], h);
    for (int k = 0; k < 3; k++)
        out[k] = (float)h[k];
}

void put(float out[3], float x, float y, float z)
{
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

TEST(FallenFeet, FootBelowTheGroundIsLiftedAndStopped)
{
    DynamicsWorld w;
    Bike *b = crashed_bike(w, 2.5f);
    float h[3];
    hip(b, 0, h);
    put(b->left_foot_pos, h[0], -1, h[2] + 0.5f);
    put(b->left_foot_vel, 3, -2, 1);
    bike_update_foot_points(b);
    EXPECT_FLOAT_EQ(b->left_foot_pos[1], 0.25f);
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(b->left_foot_vel[k], 0);

    // Resting there it stays within a few thousandths of a foot of its sole.
    for (int t = 0; t < 256; t++) {
        bike_update_foot_points(b);
        ASSERT_GE(b->left_foot_pos[1], 0.25f);
        ASSERT_LT(b->left_foot_pos[1], 0.255f) << t;
    }
}

TEST(FallenFeet, FootDraggedBeyondReachFollowsItsLeg)
{
    DynamicsWorld w;
    Bike *b = crashed_bike(w, 40);
    dBodySetLinearVel(b->bodies[BODY_RIDER], 0, 0, 4);
    float h[3];
    hip(b, 1, h);
    put(b->right_foot_pos, h[0], h[1] - 2.9f, h[2] + 4); // 4.9 ft from the hip, below it
    put(b->right_foot_vel, 0, 0, 0);
    bike_update_foot_points(b);
    float reach = b->def.thigh + b->def.shin;
    float d[3], length = 0;
    for (int k = 0; k < 3; k++) {
        d[k] = b->right_foot_pos[k] - h[k];
        length += d[k] * d[k];
    }
    length = sqrtf(length);
    EXPECT_NEAR(length, reach, 1e-4) << "on its leg's sphere";
    EXPECT_NEAR(d[0], 0, 1e-4);
    EXPECT_NEAR(d[2] / length, 4 / sqrtf(2.9f * 2.9f + 16), 1e-4) << "in the same direction";
    float along = 0;
    for (int k = 0; k < 3; k++)
        along += b->right_foot_vel[k] * d[k] / length;
    EXPECT_NEAR(along, 4 * d[2] / length, 1e-3) << "pulled along at the hip's speed";
}

TEST(FallenFeet, FootStaysBelowThePlaneUnderTheHips)
{
    DynamicsWorld w;
    Bike *b = crashed_bike(w, 40);
    float h[3];
    hip(b, 0, h);
    put(b->left_foot_pos, h[0], h[1] - 0.5f, h[2] + 1); // only half a foot below the hips
    put(b->left_foot_vel, 0, 2, 0);
    bike_update_foot_points(b);
    EXPECT_NEAR(b->left_foot_pos[1], h[1] - 1, 1e-4) << "a foot below the hips";
    EXPECT_NEAR(b->left_foot_pos[2], h[2] + 1, 1e-4);
    EXPECT_NEAR(b->left_foot_vel[1], 0, 1e-5) << "moving up no more than the still rider";
}

TEST(FallenFeet, DabLevelRunsOutAndRidingFeetStayPut)
{
    DynamicsWorld w;
    w.ground([](float, float) { return 0.0f; });
    Bike *b = w.add_bike(BIKE, 100, 100);
    b->dab_level = 1;
    put(b->left_foot_pos, 1, -5, 2);
    put(b->left_foot_vel, 0, -3, 0);
    for (int t = 0; t < 31; t++)
        bike_update_foot_points(b);
    EXPECT_FLOAT_EQ(b->dab_level, 1.0f / 32);
    bike_update_foot_points(b);
    EXPECT_EQ(b->dab_level, 0) << "a quarter of a second";
    bike_update_foot_points(b);
    EXPECT_EQ(b->dab_level, 0);
    EXPECT_EQ(b->left_foot_pos[1], -5) << "nothing moves the feet of a riding rider";
    EXPECT_EQ(b->left_foot_vel[1], -3);
}

} // namespace
