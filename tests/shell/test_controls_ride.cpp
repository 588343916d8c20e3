// Riding with the keyboard, without a window: synthetic Throttle key events go through the
// frame loop's event dispatch, the bindings, the channels and the bike's setters, and the
// player's bike on the sample track's first starting gate rides forward while the key is held.
#include "bike/bike_controls.h"
#include "net/net_client.h"
#include "race/race_start.h"
#include "services/util/sim_constants.h"
#include "shell/controls.h"
#include "shell/frame_loop.h"
#include "shell/menu.h"
#include "shell/settings.h"
#include "tests/bike/dynamics_world.h"
#include "tests/shell/scripted_loop.h"
#include "world/timing_gates.h"

#include <gtest/gtest.h>

#include <math.h>

namespace {

TEST(ControlsRide, HeldThrottleKeyRidesThePlayersBikeForward)
{
    DynamicsWorld world;
    ASSERT_TRUE(world.sample_track());
    ASSERT_GT(starting_gate_count, 0);
    float yaw = starting_gates_yaw[0];
    Bike *bike = world.add_bike("av250(2009)", starting_gates_pos[0][0], starting_gates_pos[0][2],
                                yaw);
    rider_bikes[0] = bike;
    rider_kinds[0] = SLOT_PLAYER;
    viewed_slot = 0;
    net_socket = -1;
    net_server_name = nullptr;
    menu_screen = MENU_NONE;
    // The race tick steps the world after the events: the controls fed in one tick move the
    // bike in the next.
    loop_script = LoopScript{};

    controls_open_all(nullptr); // the default names: Throttle is "x"
    ASSERT_NE(settings.throttle_key.key_code, 0);
    FrameLoop loop;
    frame_loop_init(&loop, &scripted_loop_io);

    // Forward along the gate's heading: a yaw of 0 faces -z, pi/2 faces -x.
    const float forward[2] = {-sinf(yaw), -cosf(yaw)};
    auto ahead = [&] {
        const dReal *p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
        return (float)(p[0] * forward[0] + p[2] * forward[1]);
    };
    auto run_until = [&](double time) {
        while (loop_script.time < time) {
            loop_script.time += 1.0 / 16;
            ASSERT_EQ(frame_loop_frame(&loop), 1);
        }
    };

    run_until(1.0); // settle on the gate
    ASSERT_EQ(loop.own_bike_viewed, 1);
    float start = ahead();
    run_until(2.0);
    EXPECT_LT(fabsf(ahead() - start), 0.5f) << "no key held: the bike stands";

    start = ahead();
    int32_t throttle = settings.throttle_key.key_code;
    loop_script.events = {{2.0, throttle, 1}, {5.25, throttle, 0}};
    run_until(5.0);
    EXPECT_EQ(bike_throttle(bike), 1.0f);
    float ridden = ahead() - start;
    EXPECT_GT(ridden, 20.0f) << "three seconds on the throttle from a standstill";
    EXPECT_EQ(bike->crash_timer, 0);
    run_until(5.5);
    EXPECT_EQ(bike_throttle(bike), 0.0f) << "released";

    rider_bikes[0] = nullptr;
    loop_script = LoopScript{};
}

} // namespace
