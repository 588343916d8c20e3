// A bike ridden at a tuff block through the race tick's collision step, up to just short of it:
// the grid finds the block from the bike's frame as the query comes to span two cells, and the
// step gives the bike its ground contacts before it looks at the statues.
#include "world/statues.h"

#include "bike/bike_step.h"
#include "bike/shape_contacts.h"
#include "race/race_start.h"
#include "tests/bike/dynamics_world.h"
#include "tests/world/track_fixtures.h"
#include "world/terrain.h"
#include "world/track_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

const char BIKE[] = "av250(2009)";

float flat(float, float)
{
    return 0;
}

std::vector<int32_t> near_frame(const Bike *b)
{
    const dReal *p = dBodyGetPosition(b->bodies[BODY_FRAME]);
    const int32_t *list = nullptr;
    int count = statue_grid_query((float)p[0], (float)p[2], &list);
    return std::vector<int32_t>(list, list + count);
}

TEST(StatueCollision, ABikeRiddenAtATuffBlockFindsItThroughTheGrid)
{
    DynamicsWorld w;
    w.ground(flat); // 512 ft a side: grid cells change at 64 + 48 k ft
    TrackArrays arrays;
    int far = statue_add(100, 0, 100, 0, "@tuff_block.km", "@tuff_block.png", "@tuff_block.shp");
    // Across the boundary x = 256 of two cells, turned across the bike's way.
    int block = statue_add(256, 0, 200, 1.5707964f, "@tuff_block.km", "@tuff_block.png",
                           "@tuff_block.shp");
    statue_grid_rebuild();
    ASSERT_NE(((const Statue *)statues.items)[block].shape, nullptr);

    // Up to just short of the block, where the query reaches into both cells.
    Bike *b = w.add_bike(BIKE, 236, 200);
    for (int body = 0; body < BIKE_BODIES; body++)
        dBodySetLinearVel(b->bodies[body], 20, 0, 0);
    int ticks = 0, ground_contacts = 0, across_cells = 0;
    float x;
    while ((x = (float)dBodyGetPosition(b->bodies[BODY_FRAME])[0]) < 251 && ticks++ < 256) {
        std::vector<int32_t> near = near_frame(b);
        EXPECT_EQ(std::count(near.begin(), near.end(), block), 1) << ticks;
        EXPECT_EQ(std::count(near.begin(), near.end(), far), 0) << ticks;
        across_cells += statue_grid_cell(x - 6) != statue_grid_cell(x + 6);

        statue_collide_bike(b);
        ground_contacts += b->front_contact.depth > 0 || b->rear_contact.depth > 0;
        dWorldStep(physics_world, PHYSICS_TICK);
        dJointGroupEmpty(contact_group);
        bike_step(b, 1);
        current_tick++;
    }
    EXPECT_LT(ticks, 256) << "the bike did not roll toward the block";
    EXPECT_GT(across_cells, 0) << "listed once though it lies in both cells";
    EXPECT_GT(ground_contacts, ticks / 2) << "the wheels met the ground in the step";
}

} // namespace
