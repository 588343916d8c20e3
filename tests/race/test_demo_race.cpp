// A race on the sample track recorded through race start and the race tick, then played back the
// same way: the replayed riders stand where the riders stood, tick by tick.
#include "bike/bike_controls.h"
#include "race/demo.h"
#include "race/race_start.h"
#include "race/race_tick.h"
#include "services/files/file_layer.h"
#include "services/util/render_params.h"
#include "tests/race/race_harness.h"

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

// Gate choices for the first two gates, the rest empty.
void gates_of(int slot0, int slot1, int gates[MAX_RIDERS])
{
    for (int i = 0; i < MAX_RIDERS; i++)
        gates[i] = GATE_EMPTY;
    gates[0] = slot0;
    gates[1] = slot1;
}

TEST(DemoRace, RecordedRacePlaysBackWithTheSamePositionsTickByTick)
{
    RaceHarness race; // the sample track in the track list
    int gates[MAX_RIDERS];
    gates_of(GATE_HUMAN, GATE_ROBOT, gates);
    ASSERT_NE(race_start(gates, 0, 1, 0, 3, 1), 0);
    ASSERT_NE(demo_record_file, nullptr);
    const int ticks = race_start_tick + RACE_TICKS; // the player rides from the drop
    std::vector<Frame> raced{frame_now()};
    for (int t = 1; t <= ticks; t++) {
        Bike *player = rider_bikes[0];
        bike_set_throttle(player, current_tick > race_start_tick ? 0.6f : 0.0f);
        bike_set_clutch(player, 1);
        race_tick();
        ASSERT_EQ(current_tick, t);
        raced.push_back(frame_now());
    }
    double ridden = gap(raced[0], raced[ticks], 0);
    EXPECT_GT(ridden, 10) << "the player rode off the gate";

    // The replay: no gate choices, so the demo's two riders take the first two slots.
    gates_of(GATE_EMPTY, GATE_EMPTY, gates);
    ASSERT_NE(race_start(gates, 1, 0, 0, 3, 1), 0);
    ASSERT_EQ(demo_play_riders, 2);
    ASSERT_EQ(rider_kinds[0], SLOT_REMOTE);
    ASSERT_EQ(rider_kinds[1], SLOT_REMOTE);
    EXPECT_LT(gap(frame_now(), raced[0], 0), 1e-3);
    for (int t = 1; t <= ticks; t++) {
        race_tick();
        Frame now = frame_now();
        for (int s = 0; s < 2; s++)
            ASSERT_LT(gap(now, raced[t], s), 1e-3) << "tick " << t << " slot " << s;
    }

    // Back 2 s by the file, then on 1 s through the race tick with "--accurate-skip".
    demo_seek(-2);
    ASSERT_EQ(current_tick, ticks - 256);
    EXPECT_LT(gap(frame_now(), raced[current_tick], 0), 1e-3);
    accurate_skip = 1;
    roost_frequency = 300;
    demo_seek(1);
    ASSERT_EQ(current_tick, ticks - 128);
    EXPECT_LT(gap(frame_now(), raced[current_tick], 0), 1e-3);
    EXPECT_EQ(roost_frequency, 300);
    accurate_skip = 0;

    file_close(demo_play_file);
    demo_play_file = nullptr;
}

} // namespace
