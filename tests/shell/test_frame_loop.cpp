// The frame loop on a scripted clock and event queue: pacing, the frame-time limits, the tick
// each event lands in, and the dispatch of keys to menus and the game.
#include "net/net_client.h"
#include "race/race_start.h"
#include "race/standings.h"
#include "services/util/message.h"
#include "services/util/sim_constants.h"
#include "shell/cameras.h"
#include "shell/frame_loop.h"
#include "shell/menu.h"
#include "shell/options.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "world/timing_gates.h"
#include "world/track_loader.h"

#include <gtest/gtest.h>

#include <deque>
#include <math.h>
#include <vector>

namespace {

struct StampedEvent {
    int32_t code, down;
    double stamp;
};

// The scripted outside world: a clock that only sleeping moves, and a queue of stamped events.
struct Script {
    double time = 0;
    int sleeps = 0;
    std::deque<StampedEvent> events;
    std::vector<float> throttle_by_tick; // the Throttle row once each tick's events are handled
};
Script script;

const int32_t THROTTLE = 0x1000 + 0x2d;

FrameLoopIo scripted_io = {
    [] { return script.time; },
    [](double seconds) {
        script.time += seconds;
        script.sleeps++;
    },
    [](int32_t *code, int32_t *down, int32_t s, int32_t us) {
        if (script.events.empty() || script.events.front().stamp > s + us * 1e-6)
            return 0;
        *code = script.events.front().code;
        *down = script.events.front().down;
        script.events.pop_front();
        return 1;
    },
    [](int32_t *code, int32_t *down) {
        if (script.events.empty())
            return 0;
        *code = script.events.front().code;
        *down = script.events.front().down;
        script.events.pop_front();
        return 1;
    },
    [](const FrameLoop *loop) { script.throttle_by_tick.push_back(loop->controls[2].value); },
};

class Loop : public ::testing::Test {
protected:
    FrameLoop loop;

    void SetUp() override
    {
        script = Script{};
        shell_options.lock_fps = 0;
        shell_options.warp = 0;
        quit_requested = 0;
        track_dir = nullptr;
        net_socket = -1;
        net_server_name = nullptr;
        standings_count = 0;
        game_clock = 0;
        frame_time_max = 0;
        message_log.shown = 0;
        settings.throttle_key.key_code = THROTTLE;
        frame_loop_init(&loop, &scripted_io);
        menu_screen = MENU_NONE;
    }

    int ticks_run() const { return (int)lround(loop.sim_time / PHYSICS_TICK); }

    // One frame that ends, before any sleeping, at the given clock time.
    void frame_at(double time)
    {
        script.time = time;
        ASSERT_EQ(frame_loop_frame(&loop), 1);
    }
};

TEST_F(Loop, LongFrameIsClampedToSixteenTicks)
{
    frame_at(0.5);
    EXPECT_EQ(ticks_run(), 16);
    EXPECT_DOUBLE_EQ(loop.target_time, 0.125);
    EXPECT_DOUBLE_EQ(game_clock, 0.125);
    EXPECT_DOUBLE_EQ(loop.previous_clock, 0.5);
    EXPECT_EQ(script.sleeps, 0);
    EXPECT_DOUBLE_EQ(frame_time_max, 0.5);
}

TEST_F(Loop, ShortFrameSleepsOutTheTick)
{
    frame_at(0.001);
    EXPECT_EQ(ticks_run(), 1);
    EXPECT_GE(script.sleeps, 1);
    EXPECT_GE(script.time, PHYSICS_TICK);
}

TEST_F(Loop, LockedFrameRateRunsItsShareOfTicksHoweverLongFramesTake)
{
    shell_options.lock_fps = 30;
    std::vector<int> per_frame;
    for (int i = 0; i < 30; i++) {
        int before = ticks_run();
        frame_at(script.time + (i == 7 ? 0.4 : 0.0)); // one frame takes far longer than 1/30 s
        per_frame.push_back(ticks_run() - before);
    }
    EXPECT_NEAR(ticks_run(), 128, 1);
    for (int n : per_frame)
        EXPECT_TRUE(n == 4 || n == 5) << n;
    EXPECT_EQ(script.sleeps, 29); // every frame but the slow one sleeps out its 1/30 s
    EXPECT_NEAR(loop.target_time, 1.0, 1e-9);
}

TEST_F(Loop, WarpRunsAHundredTicksWithoutSleeping)
{
    shell_options.warp = 1;
    frame_at(0.0);
    frame_at(0.0);
    EXPECT_EQ(ticks_run(), 200);
    EXPECT_EQ(script.sleeps, 0);
}

TEST_F(Loop, OnlineFramesFollowTheServersTick)
{
    net_socket = 3;
    race_start_tick = 1000;
    struct Case {
        int server_tick, tick;
        double dt;
    } cases[] = {
        {257 + 0, 0, 0.4},      // two seconds behind before the gate drop: four times as fast
        {1, 0, 0.1},            // level with the server
        {0, 128, 0.05},         // a second ahead: half speed
        {1500, 1200, 0.1125},   // behind after the gate drop: at most 1.125 times
    };
    for (const Case &c : cases) {
        net_server_tick = c.server_tick;
        current_tick = c.tick;
        loop.previous_clock = 10.0;
        script.time = 10.1;
        double now;
        EXPECT_NEAR(frame_time_measure(&loop, &now), c.dt, 1e-6) << c.server_tick;
    }
}

TEST_F(Loop, EventsLandInTheTicksTheirStampsBelongTo)
{
    // Also after days of running, where single precision would put several ticks on one deadline.
    for (double base : {1.0, 300000.0}) {
        SetUp();
        loop.previous_clock = base;
        // Eight ticks end at base + k / 128; the key is down for the deadlines of ticks 2 and 3.
        script.events = {{THROTTLE, 1, base + 0.010}, {THROTTLE, 0, base + 0.030}};
        frame_at(base + 0.0625);
        EXPECT_EQ(script.throttle_by_tick, (std::vector<float>{0, 1, 1, 0, 0, 0, 0, 0})) << base;

        // The last tick, whose deadline is now, takes every event still waiting.
        script.throttle_by_tick.clear();
        script.events = {{THROTTLE, 1, base + 1.0}};
        frame_at(base + 0.0625 + 2 * PHYSICS_TICK);
        EXPECT_EQ(script.throttle_by_tick, (std::vector<float>{0, 1})) << base;
    }
}

TEST_F(Loop, QuitEndsTheLoop)
{
    quit_requested = 1;
    EXPECT_EQ(frame_loop_frame(&loop), 0);
}

TEST_F(Loop, WarpRestartTurnsTheLineupOnceTheLeaderHasFinished)
{
    shell_options.warp = 1;
    track_dir = "hill"; // a track and no bike: the free camera, so the loop checks the leader
    first_lap_gates = 3;
    normal_lap_gates = 0; // a track whose laps have no gates of their own must not divide by 0
    race_finish_lap = 1;
    standings_count = 1;
    standings[0].gates_passed = 3;
    race_lineup[0] = GATE_ROBOT;
    frame_at(0.0);
    EXPECT_EQ(race_lineup[1], GATE_EMPTY); // lap 0 of 1: still racing
    standings[0].gates_passed = 4;
    frame_at(0.0);
    EXPECT_EQ(race_lineup[1], GATE_ROBOT);
    EXPECT_EQ(race_lineup[0], GATE_EMPTY);
}

TEST_F(Loop, ShownMessagesExpireOneByOneOnlyWithATrack)
{
    message_log.shown = 2;
    message_log.expiry = 0.05;
    frame_at(0.1); // the title screen keeps them
    EXPECT_EQ(message_log.shown, 2);
    track_dir = "hill";
    frame_at(0.2);
    EXPECT_EQ(message_log.shown, 1);
    EXPECT_DOUBLE_EQ(message_log.expiry, game_clock + 5.0);
}

class Dispatch : public Loop {
protected:
    int tick_screen = MENU_NONE;
    void press(int32_t code) { frame_loop_event(&loop, code, 1, &tick_screen); }
    void SetUp() override
    {
        Loop::SetUp();
        menu_keys.esc = 0x1001;
        settings.pause_key.key_code = 0x1045;
        settings.console_key.key_code = 0x1014;
        settings.next_key.key_code = 0x101b;
        loop.camera_mode = CAMERA_CHASE;
        spy_mode = 0;
    }
};

TEST_F(Dispatch, EscOpensTheMainMenuAndClosesAnyMenu)
{
    menu_selected = 4;
    press(0x1001);
    EXPECT_EQ(menu_screen, MENU_MAIN);
    EXPECT_EQ(menu_selected, 0);
    press(0x1045); // in a menu the pause key is a menu key
    EXPECT_EQ(loop.paused, 0);
    EXPECT_EQ(menu_screen_changed, 1);
    press(0x1001);
    EXPECT_EQ(menu_screen, MENU_NONE);
}

TEST_F(Dispatch, PauseTogglesOnlyOffline)
{
    press(0x1045);
    EXPECT_EQ(loop.paused, 1);
    press(0x1045);
    EXPECT_EQ(loop.paused, 0);
    net_server_name = "server";
    press(0x1045);
    EXPECT_EQ(loop.paused, 0);
}

TEST_F(Dispatch, TitleScreenDropsEveryKeyButChat)
{
    loop.camera_mode = CAMERA_TITLE;
    press(0x1045);
    EXPECT_EQ(loop.paused, 0);
    press(0x1014);
    EXPECT_EQ(menu_screen, MENU_CONSOLE);
}

TEST_F(Dispatch, NextBikeLeavesTheOwnBikeOnlyInSpyMode)
{
    standings_count = 3;
    for (int i = 0; i < 3; i++)
        standings[i].slot = 10 + i;
    viewed_slot = 11;
    loop.own_bike_viewed = 1;
    press(0x101b);
    EXPECT_EQ(viewed_slot, 11);
    spy_mode = 1;
    press(0x101b);
    EXPECT_EQ(viewed_slot, 12);
    press(0x101b); // the last rider stays viewed
    EXPECT_EQ(viewed_slot, 12);
}

} // namespace
