// The race tick on the sample track: the fall of the starting gates, the online false start,
// the order of the collision pairs, a time trial's laps, and the fence that stops a rider who
// misses the first corner; the world stepped and the contacts found on threads.
#include "bike/bike_controls.h"
#include "bike/bike_terrain_contacts.h"
#include "net/net_client.h"
#include "race/race_tick.h"
#include "race/standings.h"
#include "race/timing.h"
#include "services/files/file_layer.h"
#include "services/util/memory.h"
#include "services/util/message.h"
#include "tests/race/race_harness.h"
#include "tests/support/test_files.h"
#include "tools/sample_models.h"
#include "tools/sample_scenery.h"
#include "tools/sample_track.h"
#include "world/line_table.h"
#include "world/physics_threads.h"
#include "world/statues.h"
#include "world/timing_gates.h"
#include "world/track_loader.h"

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

Statue *gate_statue(int gate)
{
    return &((Statue *)statues.items)[starting_gates_statue[gate]];
}

// A rider held still at its frame position moved ahead by ahead ft along +x.
ScriptedRider pinned(int slot, float ahead)
{
    const dReal *f = dBodyGetPosition(rider_bikes[slot]->bodies[BODY_FRAME]);
    ScriptedRider pin;
    pin.slot = slot;
    pin.speed = 0;
    CoursePoint p = {(float)f[0] + ahead, (float)f[2]};
    pin.path = {p, p};
    return pin;
}

// The tick each statue was last touched, in statue order.
std::vector<int32_t> statue_contacts()
{
    std::vector<int32_t> ticks;
    for (int i = 0; i < statues.count; i++)
        ticks.push_back(((Statue *)statues.items)[i].last_contact);
    return ticks;
}

// A full gate of robots: every body when the gate drops and after 512 ticks of racing, in which
// bikes run into each other; with touched, the statues' last contacts at the end.
void ride_full_gate(std::vector<dReal> *on_gate, std::vector<dReal> *racing,
                    std::vector<int32_t> *touched = nullptr)
{
    std::vector<std::pair<int, int>> field;
    for (int slot = 0; slot < MAX_RIDERS; slot++)
        field.push_back({slot, GATE_ROBOT});
    RaceHarness race;
    ASSERT_EQ(physics_threads_count(), physics_threads);
    ASSERT_TRUE(race.sample_lines());
    ASSERT_EQ(race.start(field, 0, 1, 2), 1);
    race.run([] { return current_tick >= race_start_tick; }, 20000);
    *on_gate = field_state();
    race.run([] { return false; }, 512);
    *racing = field_state();
    if (touched)
        *touched = statue_contacts();
    int collided = 0;
    for (Bike *b : rider_bikes)
        collided += b && b->last_bike_collision_tick > race_start_tick;
    EXPECT_GT(collided, 0) << "bikes ran into each other";
}

// Two rides of the full gate left every body bit for bit the same, and racing moved them.
void expect_same_rides(const std::vector<dReal> on_gate[2], const std::vector<dReal> racing[2])
{
    ASSERT_EQ(on_gate[0].size(), (size_t)MAX_RIDERS * BIKE_BODIES * 13);
    for (int ride = 0; ride < 2; ride++) {
        ASSERT_EQ(on_gate[ride].size(), on_gate[0].size());
        ASSERT_EQ(racing[ride].size(), on_gate[0].size());
    }
    EXPECT_EQ(memcmp(on_gate[0].data(), on_gate[1].data(), on_gate[0].size() * sizeof(dReal)), 0);
    EXPECT_EQ(memcmp(racing[0].data(), racing[1].data(), racing[0].size() * sizeof(dReal)), 0);
    EXPECT_NE(memcmp(on_gate[0].data(), racing[0].data(), racing[0].size() * sizeof(dReal)), 0);
}

// Skipping the contact tests that cannot touch changes nothing: a full gate of robots standing
// on the gate and racing away from it, shoulder to shoulder, every body bit for bit the same.
TEST(RaceTick, CullingTheContactTestsLeavesEveryBodyBitForBit)
{
    std::vector<dReal> on_gate[2], racing[2];
    for (int on = 0; on < 2; on++) {
        contact_culling = on;
        ride_full_gate(&on_gate[on], &racing[on]);
    }
    contact_culling = 1;
    expect_same_rides(on_gate, racing);
}

// The world stepped and the bikes' ground and statue contacts found on three threads ride the
// same race as on one, and touch the same statues at the same ticks.
TEST(RaceTick, SteppingOnThreadsLeavesEveryBodyBitForBit)
{
    struct ThreadsBack {
        int saved = physics_threads;
        ~ThreadsBack() { physics_threads = saved; }
    } threads_back;
    static const int threads[2] = {1, 3};
    std::vector<dReal> on_gate[2], racing[2];
    std::vector<int32_t> touched[2];
    for (int run = 0; run < 2; run++) {
        physics_threads = threads[run];
        ride_full_gate(&on_gate[run], &racing[run], &touched[run]);
    }
    expect_same_rides(on_gate, racing);
    EXPECT_EQ(touched[0], touched[1]);
    EXPECT_TRUE(std::any_of(touched[0].begin(), touched[0].end(), [](int32_t t) { return t > 0; }))
        << "the riders touch statues";
}

TEST(RaceTick, StartingGatesFallAfterTheDropUnlessABikeLeansOnThem)
{
    RaceHarness race;
    ASSERT_EQ(race.start({{0, GATE_HUMAN}, {1, GATE_ROBOT}}, 0, 1), 1);
    ASSERT_GE(starting_gate_count, 3);
    // The gates face +x; 4 ft on puts bike 0's front wheel against its gate.
    race.riders = {pinned(0, 4)};
    race.run([] { return current_tick > race_start_tick; }, 5000);
    for (int g = 0; g < 3; g++)
        EXPECT_EQ(starting_gates_raise[g], 1.0f) << "standing up to the drop: " << g;

    race.run([] { return current_tick > race_start_tick + 16; }, 100);
    EXPECT_EQ(starting_gates_raise[0], 1.0f) << "held up by the bike";
    EXPECT_EQ(gate_statue(0)->last_contact, current_tick - 1);
    for (int g = 1; g < 3; g++) {
        EXPECT_EQ(starting_gates_raise[g], 0.0f) << "down in an eighth of a second: " << g;
        float ground[9];
        Statue *s = gate_statue(g);
        terrain_orientation(ground, s->x, s->z, s->yaw);
        for (int i = 0; i < 9; i++)
            EXPECT_NEAR(s->rotation[i], ground[i], 1e-6f) << "lying on the ground: " << i;
    }

    race.riders = {pinned(0, -6)}; // the bike backs off and the gate falls
    race.run([] { return starting_gates_raise[0] == 0.0f; }, 17);
    EXPECT_EQ(starting_gates_raise[0], 0.0f);
}

// Full throttle straight ahead from the first row: from the drop the bike rolls over the fallen
// gate without turning aside; from before the drop it leans on the raised gate, which holds it
// for 1 s and then falls all the same.
TEST(RaceTick, FullThrottleAtTheGateFromTheDropAndBeforeIt)
{
    struct Case {
        int onset;       // ticks after the drop the throttle opens
        int held_ticks;  // ticks after the drop it is still behind its gate
        int clear_ticks; // ticks after the drop it is 30 ft past its gate
    } cases[] = {{0, 0, 3 * 128}, {16, 0, 3 * 128}, {-256, 96, 5 * 128}};
    for (const Case &c : cases) {
        RaceHarness race;
        ASSERT_EQ(race.start({{20, GATE_HUMAN}}, 0, 1), 1);
        Bike *bike = rider_bikes[20];
        race.run([&] { return current_tick > race_start_tick + c.onset; }, 5000);
        const dReal *f = dBodyGetPosition(bike->bodies[BODY_FRAME]);
        const float z0 = (float)f[2];
        const float gate_x = gate_statue(20)->x; // the gates face +x
        int drop = race_start_tick;
        while (current_tick < drop + c.clear_ticks) {
            bike_set_throttle(bike, 1);
            bike_set_clutch(bike, 1); // let out
            race.tick();
            if (current_tick == drop + c.held_ticks) {
                EXPECT_LT(f[0], gate_x) << c.onset << ": held behind the raised gate";
            }
        }
        EXPECT_EQ(starting_gates_raise[20], 0.0f) << c.onset;
        EXPECT_GT(f[0], gate_x + 30) << c.onset;
        EXPECT_NEAR(f[2], z0, 5.0f) << c.onset << ": straight on";
        EXPECT_EQ(bike->crash_timer, 0) << c.onset << ": still riding";
    }
}

TEST(RaceTick, OnlineFalseStartHoldsThePlayerUntil15SecondsAfterTheDrop)
{
    RaceHarness race;
    ASSERT_EQ(race.start({{0, GATE_HUMAN}}, 0, 1), 1);
    Bike *bike = rider_bikes[0];
    net_socket = 7; // online: the rule is the server's race's
    net_race_slot = 0;
    net_my_slot = 0;
    race.run([] { return current_tick >= 100; }, 200);
    ASSERT_LT(current_tick, race_start_tick);

    // Where it stood after placement; 2.9 ft off is still no false start.
    auto move_to = [&](float dx) {
        const dReal *f = dBodyGetPosition(bike->bodies[BODY_FRAME]);
        bike_translate(bike, false_start_origin[0] + dx - (float)f[0],
                       false_start_origin[1] - (float)f[1], false_start_origin[2] - (float)f[2]);
    };
    move_to(2.9f);
    race.tick();
    EXPECT_EQ(false_start_hold, 0);

    move_to(3.1f);
    int at = current_tick;
    race.tick();
    EXPECT_EQ(false_start_hold, 1920 + race_start_tick - at);
    int newest = (message_log.next + MESSAGE_LOG_LINES - 1) % MESSAGE_LOG_LINES;
    EXPECT_STREQ(message_log.lines[newest], "15 second false start penalty");

    bike_set_throttle(bike, 1);
    bike_set_clutch(bike, 1);
    race.tick();
    EXPECT_EQ(bike->throttle, 0.0f);
    EXPECT_EQ(bike->clutch, 0.0f);
    EXPECT_EQ(bike->front_brake, 1.0f);
    EXPECT_EQ(bike->rear_brake, 1.0f);
    EXPECT_EQ(bike->dab, 1.0f);

    race.run([] { return current_tick == race_start_tick + 1920; }, 5000);
    EXPECT_EQ(false_start_hold, 1) << "held through the last tick of the 15 s";
    race.tick();
    EXPECT_EQ(false_start_hold, 0);
    bike_set_throttle(bike, 1);
    race.tick();
    EXPECT_EQ(bike->throttle, 1.0f) << "free again, and a move now is no false start";
    EXPECT_EQ(false_start_hold, 0);
    net_socket = -1;
    net_race_slot = net_my_slot = MAX_RIDERS;
}

TEST(RaceTick, CollisionPairsGoFastestFirst)
{
    DynamicsWorld world;
    world.ground([](float, float) { return 0.0f; });
    Bike *a = world.add_bike("av250(2009)", 20, 20), *b = world.add_bike("av250(2009)", 60, 20),
         *c = world.add_bike("av250(2009)", 100, 20);
    dBodySetLinearVel(a->bodies[BODY_FRAME], 0, 0, -30);
    dBodySetLinearVel(b->bodies[BODY_FRAME], 12, 5, 0);
    dBodySetLinearVel(c->bodies[BODY_FRAME], 0, -2, 0);
    Bike *order[3] = {c, a, b};
    std::sort(order, order + 3);
    do {
        Bike *list[3];
        memcpy(list, order, sizeof list);
        mem_heap_sort(list, 3, sizeof list[0], race_compare_speed);
        EXPECT_TRUE(list[0] == a && list[1] == b && list[2] == c);
    } while (std::next_permutation(order, order + 3));
    EXPECT_EQ(race_compare_speed(&a, &a), 0);
}

TEST(RaceTick, TimeTrialLapsTimeTheLapFromLineToLine)
{
    RaceHarness race;
    ASSERT_EQ(race_start(nullptr, 0, 0, 0, 1000, 0), 1);
    ASSERT_TRUE(time_trial);
    Bike *player = rider_bikes[0];
    ScriptedRider rider;
    rider.slot = 0;
    rider.path = race.race_path(0, 3, 0, false, -1);
    race.riders = {rider};
    int line = first_lap_gates - 1;
    // A last lap on file and no fast lap yet: the first lap completed makes it the fast lap.
    std::string folder = std::string(file_search_folder(0)) + SAMPLE_TRACK + "/";
    std::filesystem::create_directories(folder);
    const std::string last_lap(3000, 'x');
    write_text_file(folder + "lastlap.rkdemo", last_lap);
    EXPECT_FALSE(std::filesystem::exists(folder + "fastlap.rkdemo"));

    // The run-up from the placement crosses the lap line, which completes lap 1: the lap's
    // handling puts the player back to the line and takes it again, and the clock starts there.
    race.run([&] { return player->gates_passed > line; }, 2000);
    ASSERT_EQ(player->gates_passed, line + 1);
    EXPECT_EQ(timing_laps_completed(player), 1);
    int started = timing_gate_tick(player, line);
    EXPECT_EQ(started, current_tick) << "taken again after the tick, for the lap to come";
    EXPECT_EQ(last_lap_ticks, 0) << "no whole lap yet";
    EXPECT_EQ(best_lap_ticks, 0);
    EXPECT_EQ(read_text_file(folder + "fastlap.rkdemo"), last_lap);

    // A whole lap later the player is put back to the lap's start, the lap line crossed again.
    race.run([&] { return last_lap_ticks != 0; }, 8000);
    EXPECT_EQ(player->gates_passed, line + 1);
    int lap = last_lap_ticks;
    EXPECT_NEAR(lap * PHYSICS_TICK, 40.6, 1.0);
    EXPECT_EQ(best_lap_ticks, lap);
    EXPECT_EQ(timing_gate_tick(player, line), started + lap + 1) << "the next lap starts now";
    EXPECT_FALSE(player->finished);
    // The lap just ridden was recorded from the line on and is the fast lap now: its ghost
    // rides in slot 1, alone.
    ASSERT_NE(rider_bikes[1], nullptr);
    EXPECT_EQ(rider_kinds[1], SLOT_REMOTE);
    EXPECT_NE(read_text_file(folder + "fastlap.rkdemo"), last_lap);
    for (int slot = 2; slot < MAX_RIDERS; slot++)
        EXPECT_EQ(rider_bikes[slot], nullptr);

    race.run([&] { return last_lap_ticks != lap; }, 8000);
    EXPECT_NEAR(last_lap_ticks, lap, 20);
    EXPECT_EQ(best_lap_ticks, std::min(lap, last_lap_ticks));
}

// Full throttle from the drop without steering misses the first corner, jumps off its berm and
// comes down on the border bank, where the fence stops bike and rider short of the field's edge,
// from the player's gate and from both ends of the gate. The robots' lines keep well clear of it.
TEST(RaceTick, ARiderWhoMissesTheFirstCornerMeetsTheFence)
{
    const float fence_near = 16, fence_far = 1008, clear = 40;
    for (int slot : {19, 0, 39}) {
        SCOPED_TRACE(slot);
        RaceHarness race;
        std::string data = race.world.folder + "/data";
        ASSERT_EQ(sample_write_models(data.c_str()), 1);
        ASSERT_EQ(sample_write_scenery(data.c_str()), 1);
        ASSERT_TRUE(race.sample_lines());
        ASSERT_EQ(race.start({{slot, GATE_HUMAN}}, 0, 1), 1);
        int samples = 0;
        for (int k = 0; k < line_table_segments * LINES_PER_SEGMENT; k++)
            for (int i = 0; i < line_table[k].count; i++, samples++) {
                const LineSample &p = line_table[k].samples[i];
                ASSERT_TRUE(fminf(p.x, p.z) > fence_near + clear &&
                            fmaxf(p.x, p.z) < fence_far - clear)
                    << p.x << ", " << p.z;
            }
        EXPECT_GT(samples, 0);

        Bike *bike = rider_bikes[slot];
        race.run([] { return current_tick > race_start_tick; }, 5000);
        float furthest = 0;
        race.run(
            [&] {
                bike_set_throttle(bike, 1);
                bike_set_clutch(bike, 1);
                for (int body : {BODY_FRAME, BODY_RIDER})
                    furthest = fmaxf(furthest, (float)dBodyGetPosition(bike->bodies[body])[0]);
                return false;
            },
            20 * 128);
        EXPECT_GT(furthest, 960) << "the rider reached the border bank";
        EXPECT_LT(furthest, fence_far) << "and went no further than the fence, 16 ft short";
        int met = 0;
        const Statue *all = (const Statue *)statues.items;
        for (int k = 0; k < statues.count; k++)
            met += all[k].last_contact > 0 && all[k].x > fence_far - 1 &&
                   strcmp(all[k].model_file, sample_statue_models[3].model) == 0;
        EXPECT_GT(met, 0);
    }
}

} // namespace
