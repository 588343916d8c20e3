// Race start: the roster order, the field on the gates, refused starts and restarts.
#include "bike/bike_controls.h"
#include "bike/bike_terrain_contacts.h"
#include "net/net_client.h"
#include "race/lines.h"
#include "race/race_start.h"
#include "services/files/file_test.h"
#include "shell/settings.h"
#include "tests/bike/dynamics_world.h"
#include "tests/race/race_cleanup.h"
#include "tools/sample_gates.h"
#include "tools/sample_track.h"
#include "world/terrain.h"
#include "world/timing_gates.h"
#include "world/track_loader.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

namespace {

// The order an independent MT19937 gives for these seeds, and the gate drop drawn after it.
const int ORDER_SEED_0[ROSTER_SIZE] = {
    48, 16, 45, 20, 36, 34, 69, 15, 23, 64, 33, 61, 57, 75, 19, 51, 6,  24, 74, 41,
    17, 31, 10, 21, 62, 70, 72, 59, 38, 35, 7,  67, 50, 2,  65, 71, 43, 56, 68, 18,
    79, 53, 0,  42, 63, 49, 66, 9,  46, 26, 11, 14, 77, 27, 37, 47, 39, 5,  40, 25,
    44, 58, 73, 28, 4,  78, 29, 76, 30, 32, 55, 3,  13, 12, 60, 52, 1,  54, 8,  22,
};
// Only the head of the order is compared: enough to show that another seed gives another order.
const int ORDER_SEED_38400_HEAD[8] = {77, 53, 34, 10, 7, 18, 12, 75};

// The order must depend on the seed alone: the second call writes over the array the first one
// filled and still has to give its own sequence.
TEST(RobotRoster, ShuffleOfAKnownSeedGivesItsOrder)
{
    int order[ROSTER_SIZE];
    roster_shuffle(0, order);
    for (int i = 0; i < ROSTER_SIZE; i++)
        EXPECT_EQ(order[i], ORDER_SEED_0[i]) << i;
    roster_shuffle(38400, order);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(order[i], ORDER_SEED_38400_HEAD[i]) << i;
}

// Samples the roster at its first and last rows and between them; in these rows the number is the
// row plus 20, so row 39 carries "59".
TEST(RobotRoster, TableRowsAliasesAndPersonalities)
{
    // A null texture means that the row names none, which is a value to be checked like the
    // others.
    struct Row {
        int row;
        const char *number, *personality, *bike, *body, *head, *bike_texture, *wheels;
    };
    const Row rows[] = {
        {0, "20", "pellun", "bk125", "@rider_body-alt1.png", "@rider_head-alt1.png", nullptr,
         nullptr},
        {3, "23", "pellun", "bk125", "@rider_body-alt1.png", nullptr, "@bk125-alt1.png",
         "@wheels-alt1.png"},
        {39, "59", "vorka", "dn250f_se(2006)", nullptr, nullptr, nullptr, nullptr},
        {40, "60", "pellun", "av250", "@rider_body-alt1.png", "@rider_head-alt3.png", nullptr,
         nullptr},
        {79, "99", "asdor", "cz250", "@rider_body-alt1.png", "@rider_head-alt1.png",
         "@cz250-alt1.png", "@wheels-alt1.png"},
    };
    // strcmp must not be given null, so pointers are compared first: two nulls match, and a null
    // against a name does not.
    auto same = [](const char *a, const char *b) { return a == b || (a && b && !strcmp(a, b)); };
    for (const Row &r : rows) {
        const RosterEntry &e = robot_roster[r.row];
        EXPECT_STREQ(e.number, r.number) << r.row;
        EXPECT_STREQ(e.personality, r.personality) << r.row;
        EXPECT_STREQ(e.bike, r.bike) << r.row;
        EXPECT_TRUE(same(e.body_texture, r.body)) << r.row;
        EXPECT_TRUE(same(e.head_texture, r.head)) << r.row;
        EXPECT_TRUE(same(e.bike_texture, r.bike_texture)) << r.row;
        EXPECT_TRUE(same(e.wheel_texture, r.wheels)) << r.row;
    }
    // A name with an alias is replaced by it; one without comes back unchanged.
    EXPECT_STREQ(bike_alias("cz250"), "cz250(2008)");
    EXPECT_STREQ(bike_alias("cz125"), "cz125");

    DynamicsWorld world;
    Bike *bike = world.add_bike("bk125", 10, 10);
    autopilot_set_personality(bike, "asdor");
    // Set to 3 first, so that the 1 expected below cannot be a value left from before.
    EXPECT_EQ(bike->personality, 3);
    autopilot_set_personality(bike, "empty"); // row 0 is never given
    EXPECT_EQ(bike->personality, 1);
}

// The sample track in the track list, the game's settings at their defaults.
class RaceStart : public ::testing::Test {
protected:
    // The order matters: the files are written first, then the file layer is reset so that it
    // finds them, and only then is the track offered for choice.
    void SetUp() override
    {
        std::string data = world.folder + "/data";
        ASSERT_TRUE(sample_write_track(data.c_str()) && sample_write_gates(data.c_str()));
        file_layer_reset();
        list(SAMPLE_TRACK);
        // The tick seeds the roster shuffle, so 0 is what makes ORDER_SEED_0 and the drawn start
        // tick hold.
        current_tick = 0;
        for (int &g : gates)
            g = GATE_EMPTY;
    }
    void TearDown() override
    {
        // Runs while world still exists, because the fixture's members are destroyed only after
        // TearDown.
        race_test_cleanup();
    }
    // Makes folder the one track on offer and selects it. The global list points into this
    // fixture's ids, so a second call swaps the track for the next start.
    void list(const char *folder)
    {
        ids[0] = folder;
        track_ids = track_names = ids;
        track_count = 1;
        track_choice.index = 0;
    }
    // No demo played or recorded, three laps, skill 1.
    int start() { return race_start(gates, 0, 0, 0, 3, 1); }

    DynamicsWorld world;
    const char *ids[1] = {};
    int gates[MAX_RIDERS];
};

// Reads the physics body directly, so the slot must hold a bike.
float frame_x(int slot) { return (float)dBodyGetPosition(rider_bikes[slot]->bodies[BODY_FRAME])[0]; }
float frame_z(int slot) { return (float)dBodyGetPosition(rider_bikes[slot]->bodies[BODY_FRAME])[2]; }

// One start covers each kind of gate choice: plain robots, two humans, a robot picked by number, a
// two-stroke robot, and empty gates behind them.
TEST_F(RaceStart, PlayerAndRobotsStandAtTheirGatesWithTheirBikesAndNumbers)
{
    for (int j = 0; j < 12; j++)
        gates[j] = GATE_ROBOT;
    gates[3] = GATE_HUMAN;
    gates[5] = GATE_HUMAN; // only the first counts
    // The offset is the rider's number, not the roster row: 42 is found on row 22.
    gates[12] = GATE_ROSTER_BASE + 42;
    gates[13] = GATE_ROBOT_2STROKE;
    settings.leveling.value = 37; // the player's setup reaches the player's bike alone
    ASSERT_NE(start(), 0);
    ASSERT_STREQ(track_dir, SAMPLE_TRACK);
    ASSERT_GT(starting_gate_count, 0);
    EXPECT_EQ(race_start_tick, 1894); // the draw after the shuffle of tick 0
    // A race without a time limit has both lap limits settled at the start: three laps, halfway in
    // the second.
    EXPECT_EQ(race_finish_lap, 3);
    EXPECT_EQ(race_halfway_lap, 2);

    EXPECT_EQ(viewed_slot, 3);
    EXPECT_EQ(rider_kinds[3], SLOT_PLAYER);
    EXPECT_STREQ(bike_number(rider_bikes[3]), settings.number.buffer);
    EXPECT_STREQ(bike_name(rider_bikes[3]), settings.bike.choices[settings.bike.index]);
    EXPECT_FLOAT_EQ(bike_leveling(rider_bikes[3]), 37.0f);
    EXPECT_NE(bike_leveling(rider_bikes[0]), 37.0f);
    // The second human gets no bike at all, and its slot is left as a remote one.
    EXPECT_EQ(rider_bikes[5], nullptr);
    EXPECT_EQ(rider_kinds[5], SLOT_REMOTE);

    // Robots take the shuffled roster in gate order, past the player and the empty gate.
    int k = 0;
    for (int j : {0, 1, 2, 4, 6, 7, 8, 9, 10, 11}) {
        // k moves on only for the slots listed, so gate 4 takes the fourth entry of the order, row
        // 20, and the player's gate uses none up.
        const RosterEntry &e = robot_roster[ORDER_SEED_0[k++]];
        ASSERT_NE(rider_bikes[j], nullptr) << j;
        EXPECT_EQ(rider_kinds[j], SLOT_AUTOPILOT) << j;
        EXPECT_STREQ(bike_number(rider_bikes[j]), e.number) << j;
        // The roster holds the short name while the bike reports the resolved one, so the alias is
        // applied before comparing.
        EXPECT_STREQ(bike_name(rider_bikes[j]), bike_alias(e.bike)) << j;
        EXPECT_STREQ(personalities[rider_bikes[j]->personality].name, e.personality) << j;
    }
    EXPECT_STREQ(bike_number(rider_bikes[12]), "42");
    EXPECT_STREQ(bike_name(rider_bikes[12]), "av250(2008)"); // row 22's
    EXPECT_TRUE(bike_is_two_stroke(rider_bikes[13]));
    for (int j = 14; j < MAX_RIDERS; j++)
        EXPECT_EQ(rider_bikes[j], nullptr) << j;

    // Each stands free of the ground on its own spot: gate j mod c, rows 10 ft apart.
    int c = starting_gate_count;
    for (int j = 0; j < 14; j++) {
        // Slot 5 has no bike.
        if (!rider_bikes[j])
            continue;
        EXPECT_FALSE(bike_terrain_touching(rider_bikes[j])) << j;
        int g = j % c;
        // A bike stands 0.625 ft behind its gate in the first row and 10.625 ft in the second,
        // measured along the gate's yaw. With c = 10, slot 13 is at gate 3 in the second row.
        float yaw = starting_gates_yaw[g], back = 10.0f * ((float)(j / c) + 0.0625f);
        float dx = frame_x(j) - (starting_gates_pos[g][0] + back * sinf(yaw));
        float dz = frame_z(j) - (starting_gates_pos[g][2] + back * cosf(yaw));
        EXPECT_LT(hypotf(dx, dz), 4.0f) << j; // the frame sits ahead of the bike's origin
        // Slot j - c is the bike directly in front at the same gate. Comparing the two frames
        // cancels their shared offset from the spot, so the row gap can be held to a thousandth of
        // a foot.
        if (j >= c && rider_bikes[j - c]) {
            EXPECT_NEAR(frame_x(j) - frame_x(j - c), 10.0f * sinf(yaw), 1e-3f) << j;
            EXPECT_NEAR(frame_z(j) - frame_z(j - c), 10.0f * cosf(yaw), 1e-3f) << j;
        }
    }
}

TEST_F(RaceStart, EmptyGatesGiveOneRobotAndATimeTrialGivesThePlayerAlone)
{
    // SetUp left every gate empty, yet the race still gets one rider.
    ASSERT_NE(start(), 0);
    EXPECT_EQ(rider_kinds[0], SLOT_AUTOPILOT);
    for (int j = 1; j < MAX_RIDERS; j++)
        EXPECT_EQ(rider_bikes[j], nullptr);

    // No gate choices and no laps make this a time trial, whose clock starts at 38400 ticks, or
    // 300 s.
    ASSERT_NE(race_start(nullptr, 0, 0, 0, 0, 0), 0);
    EXPECT_TRUE(time_trial);
    EXPECT_EQ(current_tick, 38400);
    EXPECT_EQ(rider_kinds[0], SLOT_PLAYER);
    EXPECT_FALSE(bike_terrain_touching(rider_bikes[0]));
    // The rider begins partway through the first lap's gates, never below 0: six gates give 4, and
    // one gives 0.
    EXPECT_EQ(rider_bikes[0]->gates_passed, first_lap_gates - 2 > 0 ? first_lap_gates - 2 : 0);
}

TEST_F(RaceStart, UnknownTrackFailsWithNoBikesNoTrackAndNoLinesToSave)
{
    gates[0] = GATE_HUMAN;
    gates[1] = GATE_ROBOT;
    // A good race comes first, so that there are bikes, a track and loaded lines for the failed
    // start to clear away.
    ASSERT_NE(start(), 0);
    EXPECT_EQ(line_file_names.loaded_skill, 1);

    list("nosuchtrack");
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(track_dir, nullptr);
    for (Bike *b : rider_bikes)
        EXPECT_EQ(b, nullptr);
    // -1 means that no skill's lines are loaded.
    EXPECT_EQ(line_file_names.loaded_skill, -1); // shut-down saves nothing over a line file
}

// Every slot is full in each round, so each restart has to replace a whole field, and the player
// moves from slot 0 to 1 to 2 to show that roles are not carried over.
TEST_F(RaceStart, RestartOverTheSameSlotsKeepsTheGroundAndRebuildsTheField)
{
    for (int j = 0; j < MAX_RIDERS; j++)
        gates[j] = GATE_ROBOT;
    ASSERT_NE(start(), 0);
    // The changed height works as a marker: reading the track's ground again would put the old
    // value back.
    terrain->heights[0] += 7.0f; // an edit the restart must keep
    float edited = terrain->heights[0];
    for (int round = 0; round < 3; round++) {
        for (int j = 0; j < MAX_RIDERS; j++)
            gates[j] = j == round ? GATE_HUMAN : GATE_ROBOT;
        ASSERT_NE(start(), 0);
        EXPECT_EQ(viewed_slot, round);
        for (int j = 0; j < MAX_RIDERS; j++)
            ASSERT_NE(rider_bikes[j], nullptr) << j;
    }
    // Exact comparison is right here, since the value must be left untouched rather than computed
    // again.
    EXPECT_EQ(terrain->heights[0], edited);
}

TEST_F(RaceStart, NetworkStartPositionOutsideTheGatesIsRefused)
{
    gates[0] = GATE_ROBOT;
    ASSERT_NE(start(), 0);
    // Kept to show by its address that a refused start leaves the old bike in place.
    Bike *before = rider_bikes[0];

    net_track_name = SAMPLE_TRACK;
    net_my_slot = 2;
    net_slot_kinds[2] = GATE_HUMAN;
    net_slot_kinds[7] = GATE_NETWORK;
    net_gate_delay = 2000;
    // Just past the end, below zero and far out of range; each must be refused before anything of
    // the running race is torn down.
    for (int bad : {41, -1, 1 << 30}) {
        net_race_slot = bad;
        EXPECT_EQ(race_start(net_slot_kinds, 0, 0, 0, 3, 0), 0) << bad;
        EXPECT_EQ(rider_bikes[0], before) << bad; // the race there was stays
    }

    net_race_slot = 5; // the server's position, not the slot
    // The bike is stored under slot 2, this rider's own, but stands at position 5, so the two
    // numbers must not be mixed up.
    ASSERT_NE(race_start(net_slot_kinds, 0, 0, 0, 3, 0), 0);
    // The gate drop comes from the network delay instead of the random draw.
    EXPECT_EQ(race_start_tick, 2000);
    EXPECT_EQ(terrain->locked, 1);
    EXPECT_EQ(rider_kinds[2], SLOT_PLAYER);
    EXPECT_EQ(rider_kinds[7], SLOT_REMOTE);
    // Position 5 is split as in a local race: the remainder picks the gate and the quotient the
    // row.
    int g = 5 % starting_gate_count;
    float back = 10.0f * ((float)(5 / starting_gate_count) + 0.0625f);
    float yaw = starting_gates_yaw[g];
    EXPECT_LT(hypotf(frame_x(2) - (starting_gates_pos[g][0] + back * sinf(yaw)),
                     frame_z(2) - (starting_gates_pos[g][2] + back * cosf(yaw))),
              4.0f);
    // These globals outlive the fixture, so the slots used here are not left for the tests that
    // follow.
    net_race_slot = 40;
    net_my_slot = 40;
}

} // namespace
