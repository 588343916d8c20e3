// A race on the sample track recorded through race start and the race tick, then played back the
// same way: the replayed riders stand where the riders stood, tick by tick.
#include "bike/bike_controls.h"
#include "race/demo.h"
#include "race/race_start.h"
#include "race/race_tick.h"
#include "services/files/file_layer.h"
#include "services/files/file_test.h"
#include "shell/settings.h"
#include "tests/bike/dynamics_world.h"
#include "tools/sample_gates.h"
#include "tools/sample_track.h"
#include "world/track_loader.h"

#include <gtest/gtest.h>

#include <math.h>
#include <vector>

namespace {

const int RACE_TICKS = 384;

struct Frame {
    double pos[2][3]; // frame bodies of slots 0 and 1
};

Frame frame_now(void)
{
    Frame f;
    for (int s = 0; s < 2; s++) {
        const dReal *p = dBodyGetPosition(rider_bikes[s]->bodies[BODY_FRAME]);
        for (int k = 0; k < 3; k++)
            f.pos[s][k] = p[k];
    }
    return f;
}

double gap(const Frame &a, const Frame &b, int slot)
{
    double worst = 0;
    for (int k = 0; k < 3; k++)
        worst = fmax(worst, fabs(a.pos[slot][k] - b.pos[slot][k]));
    return worst;
}

class DemoRace : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string data = world.folder + "/data";
        ASSERT_TRUE(sample_write_track(data.c_str()) && sample_write_gates(data.c_str()));
        file_layer_reset();
        ids[0] = SAMPLE_TRACK;
        track_ids = track_names = ids;
        track_count = 1;
        track_choice.index = 0;
        current_tick = 0;
        for (int &g : gates)
            g = GATE_EMPTY;
    }
    void TearDown() override
    {
        if (demo_play_file)
            file_close(demo_play_file);
        demo_play_file = nullptr;
        demo_stop_recording();
        for (Bike *&b : rider_bikes) {
            bike_destroy(b);
            b = nullptr;
        }
        if (track_dir)
            track_unload();
        track_dir = nullptr;
    }

    DynamicsWorld world;
    const char *ids[1] = {};
    int gates[MAX_RIDERS];
};

TEST_F(DemoRace, RecordedRacePlaysBackWithTheSamePositionsTickByTick)
{
    gates[0] = GATE_HUMAN;
    gates[1] = GATE_ROBOT;
    ASSERT_NE(race_start(gates, 0, 1, 0, 3, 1), 0);
    ASSERT_NE(demo_record_file, nullptr);
    std::vector<Frame> raced{frame_now()};
    for (int t = 1; t <= RACE_TICKS; t++) {
        Bike *player = rider_bikes[0];
        bike_set_throttle(player, 0.6f);
        bike_set_clutch(player, 1);
        race_tick();
        ASSERT_EQ(current_tick, t);
        raced.push_back(frame_now());
    }
    double ridden = gap(raced[0], raced[RACE_TICKS], 0);
    EXPECT_GT(ridden, 10) << "the player rode off the gate";

    // The replay: no gate choices, so the demo's two riders take the first two slots.
    for (int &g : gates)
        g = GATE_EMPTY;
    ASSERT_NE(race_start(gates, 1, 0, 0, 3, 1), 0);
    ASSERT_EQ(demo_play_riders, 2);
    ASSERT_EQ(rider_kinds[0], SLOT_REMOTE);
    ASSERT_EQ(rider_kinds[1], SLOT_REMOTE);
    EXPECT_LT(gap(frame_now(), raced[0], 0), 1e-3);
    for (int t = 1; t <= RACE_TICKS; t++) {
        race_tick();
        Frame now = frame_now();
        for (int s = 0; s < 2; s++)
            ASSERT_LT(gap(now, raced[t], s), 1e-3) << "tick " << t << " slot " << s;
    }
}

} // namespace
