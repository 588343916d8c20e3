// Driving controls on a real bike without a window: key and axis rows summed into the channels,
// the channels through the bike's setters, taps between frames, and capturing a new binding.
#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "net/net_client.h"
#include "platform/kova.h"
#include "platform/kova_test.h"
#include "race/race_start.h"
#include "services/util/memory.h"
#include "services/util/sim_constants.h"
#include "shell/controls.h"
#include "shell/frame_loop.h"
#include "shell/menu.h"
#include "shell/settings.h"
#include "tests/bike/bike_world.h"
#include "tests/shell/scripted_loop.h"
#include "world/track_loader.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <vector>

namespace {

// The fixture stores this code in menu_keys.esc, which is how a capture recognises it.
const int32_t ESC = 0x1001;
// The capture test expects this code to carry the name A, so it cannot be replaced by an arbitrary
// number.
const int32_t KEY_A = 0x101e;

// A key code per driving row, as the config file's names would resolve to.
int32_t row_key(int row)
{
    // Each row gets its own code, so an event for one row leaves the others alone: row 2 listens
    // to 0x1012.
    return 0x1010 + row;
}

// An input device whose axes read what the test puts in readings.
struct FakeDevice {
    // This must stay the first member: fake_read and fake_close get a pointer to it and cast it to
    // the whole FakeDevice.
    InputDevice device;
    int readings[4];
    int closes;
};

int fake_read(InputDevice *device, int index)
{
    return ((FakeDevice *)device)->readings[index];
}

// Closing only counts, since the device is part of the fixture and has nothing to free.
void fake_close(InputDevice *device)
{
    ((FakeDevice *)device)->closes++;
}

// The fixture puts one player's bike in slot 0 and gives the rows known keys and no axes. Tests
// send events into rows, then tick sums the rows into channels and feeds those to the bike.
class Controls : public BikeWorld {
protected:
    Bike *bike = nullptr;
    // One row more than there are controls, for the empty row that ends a table. The copy has its
    // own held values, but its binding pointers still lead to the shared settings.
    DrivingControl rows[DRIVING_CONTROL_ROWS + 1];
    float channels[CHANNEL_COUNT];
    FakeDevice pad = {};

    void SetUp() override
    {
        BikeWorld::SetUp();
        bike = bike_create("av250(2009)", 0, "5", nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(bike, nullptr);
        rider_bikes[0] = bike;
        // The feed reaches the bike only while its slot is marked as the player's.
        rider_kinds[0] = SLOT_PLAYER;
        viewed_slot = 0;
        for (int i = 0; i < DRIVING_CONTROL_ROWS; i++) {
            driving_controls[i].binding->key_code = row_key(i);
            driving_controls[i].binding->axis = nullptr;
        }
        memcpy(rows, driving_controls, sizeof rows);
        menu_keys.esc = ESC;
        pad.device.read_axis = fake_read;
        pad.device.close_axes = fake_close;
    }
    void TearDown() override
    {
        // The slot is emptied before the bike is destroyed, and the bike goes before the world it
        // was made in.
        rider_bikes[0] = nullptr;
        bike_destroy(bike);
        BikeWorld::TearDown();
    }

    // One event is enough to hold a key: the row keeps its value over later ticks until an event
    // with down at 0.
    void hold(int row, int down = 1) { controls_key_event(rows, row_key(row), down); }

    // One tick's sum and feed.
    void tick()
    {
        // Starting from zero keeps the previous tick's sum out of this one.
        memset(channels, 0, sizeof channels);
        controls_sum(rows, channels);
        controls_feed_bike(channels, bike);
    }
};

TEST_F(Controls, HeldThrottleKeyDrivesChannelOneIntoTheBike)
{
    hold(2);
    tick();
    for (int c = 0; c < CHANNEL_COUNT; c++)
        EXPECT_EQ(channels[c], c == CHANNEL_THROTTLE ? 1.0f : 0.0f) << c;
    EXPECT_EQ(bike_throttle(bike), 1.0f);
    // No event comes between the two ticks, so the value has to come from the row itself.
    tick();
    EXPECT_EQ(bike_throttle(bike), 1.0f) << "a held key keeps its row's value";
    hold(2, 0);
    tick();
    EXPECT_EQ(bike_throttle(bike), 0.0f);
}

TEST_F(Controls, KeysOnOneChannelSumAndTheSettersClamp)
{
    struct Case {
        std::vector<int> held;
        int reverse_steering;
        int channel;
        float sum;
        // A pointer to member lets each case name the bike value it checks. It is null for the
        // shift case, where only the channel is compared.
        float Bike::*field;
        float on_bike;
    } cases[] = {
        {{0, 1}, 1, CHANNEL_STEER, 0.0f, &Bike::steer, 0.0f},   // Left and Right cancel
        {{0}, 1, CHANNEL_STEER, 1.0f, &Bike::steer, -1.0f},     // reversed by default
        {{0}, 0, CHANNEL_STEER, 1.0f, &Bike::steer, 1.0f},
        {{1}, 0, CHANNEL_STEER, -1.0f, &Bike::steer, -1.0f},
        {{10}, 1, CHANNEL_LEAN, -1.0f, &Bike::lean, -1.0f},     // Lean Forward
        {{10, 11}, 1, CHANNEL_LEAN, 0.0f, &Bike::lean, 0.0f},
        {{3}, 1, CHANNEL_FRONT_BRAKE, 1.0f, &Bike::front_brake, 1.0f},
        {{4}, 1, CHANNEL_REAR_BRAKE, 1.0f, &Bike::rear_brake, 1.0f},
        {{9}, 1, CHANNEL_BACK_UP, 1.0f, &Bike::back_up, 1.0f},
        {{5, 6}, 1, CHANNEL_SHIFT, 0.0f, nullptr, 0.0f},
    };
    for (const Case &c : cases) {
        // Reversing happens on the way to the bike: the channel stays at 1 while the bike's steer
        // becomes -1.
        settings.reverse_steering.index = c.reverse_steering;
        // Rows stay held from case to case, so all are released before the next set is pressed.
        for (int i = 0; i < DRIVING_CONTROL_ROWS; i++)
            hold(i, 0);
        for (int row : c.held)
            hold(row);
        tick();
        EXPECT_EQ(channels[c.channel], c.sum) << c.channel << " " << c.held.size();
        if (c.field) {
            EXPECT_EQ(bike->*c.field, c.on_bike) << c.channel << " " << c.held.size();
        }
    }

    // Two keys bound to throttle rows: the channel reads 2, the bike takes 1.
    SettingBinding second = settings.throttle_key;
    second.key_code = KEY_A;
    // The second row has a key of its own, so both can be down together, and the empty row ends
    // the table.
    DrivingControl doubled[] = {rows[2], {&second, CHANNEL_THROTTLE, 1.0f, 0.0f}, {}};
    controls_key_event(doubled, row_key(2), 1);
    controls_key_event(doubled, KEY_A, 1);
    memset(channels, 0, sizeof channels);
    controls_sum(doubled, channels);
    controls_feed_bike(channels, bike);
    // The sum itself is not limited; bringing 2 down to 1 is left to the bike's setter.
    EXPECT_EQ(channels[CHANNEL_THROTTLE], 2.0f);
    EXPECT_EQ(bike_throttle(bike), 1.0f);
}

TEST_F(Controls, OnlyThePlayersBikeTakesTheChannels)
{
    hold(2);
    // The key is held and the channel is summed as before; the slot's kind alone keeps the
    // throttle at 0.
    rider_kinds[0] = SLOT_AUTOPILOT;
    tick();
    EXPECT_EQ(bike_throttle(bike), 0.0f);
    rider_kinds[0] = SLOT_PLAYER;
    memset(channels, 0, sizeof channels);
    // There is nothing to compare: the call only has to return without touching the missing bike.
    controls_feed_bike(channels, nullptr); // a player slot without a bike
}

TEST_F(Controls, AxesReadThroughTheirRange)
{
    InputAxis stick = {&pad.device, 0};
    SettingBinding throttle = settings.throttle_key;
    throttle.axis = &stick;
    DrivingControl table[] = {{&throttle, CHANNEL_THROTTLE, 1.0f, 0.0f}, {}};
    // The value is (reading / 32768 - lo) / (hi - lo), limited to 0 to 1. For 16384 that is (0.5 -
    // 0.0625) / 0.875 = 0.5. With both ends negative the axis works in its negative half, and
    // equal ends give 0 instead of a division by zero.
    struct Case {
        float lo, hi;
        int reading;
        float value;
    } cases[] = {
        {0.0625f, 0.9375f, 0, 0.0f},         {0.0625f, 0.9375f, 2048, 0.0f},
        {0.0625f, 0.9375f, 16384, 0.5f},     {0.0625f, 0.9375f, 30720, 1.0f},
        {0.0625f, 0.9375f, 32767, 1.0f},     {0.0625f, 0.9375f, -32768, 0.0f},
        {-0.0625f, -0.9375f, -16384, 0.5f},  {-0.0625f, -0.9375f, 16384, 0.0f},
        {0.5f, 0.5f, 32767, 0.0f},           {0.5f, 0.5f, 16384, 0.0f}, // equal ends: unbound
    };
    for (const Case &c : cases) {
        throttle.axis_min = c.lo;
        throttle.axis_max = c.hi;
        pad.readings[0] = c.reading;
        memset(channels, 0, sizeof channels);
        controls_sum(table, channels);
        EXPECT_FLOAT_EQ(channels[CHANNEL_THROTTLE], c.value) << c.lo << " " << c.reading;
    }
    throttle.axis_min = 0.0f;
    throttle.axis_max = 1.0f;
    table[0].channel = CHANNEL_CLUTCH;
    pad.readings[0] = 28672; // 7/8 of full scale
    // The clutch starts fully engaged, so the 0 below comes from this feed. A plain 1 - 7/8 would
    // have left 0.125.
    bike_set_clutch(bike, 1.0f);
    memset(channels, 0, sizeof channels);
    controls_sum(table, channels);
    controls_feed_bike(channels, bike);
    EXPECT_EQ(bike_clutch(bike), 0.0f) << "a lever at 7/8 disengages fully";
}

// A real controller's axis, captured from the controls screen's watch, steers the bike.
TEST_F(Controls, AStickAxisCapturedForSteeringSteersTheBike)
{
    // The stick is a virtual SDL joystick, so no hardware is needed.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    SDL_VirtualJoystickDesc desc = {};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = 2;
    desc.nbuttons = 2;
    // The space is there on purpose: the axis name expected below has it removed.
    desc.name = "Wheel Pad";
    int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick *stick = SDL_JoystickOpen(index);
    ASSERT_NE(stick, nullptr);
    PlatformWindow *window = kova_test_window_new();
    ASSERT_NE(window, nullptr);
    PlatformWindow *old_window = main_window;
    main_window = window;
    // The capture overwrites the shared setting, so a copy is kept to put back at the end.
    SettingBinding saved = settings.left_key;

    // The capture starts while the stick is centred; the full push comes afterwards, and one watch
    // is enough to bind it.
    menu_capture_control(&settings.left_key);
    SDL_JoystickSetVirtualAxis(stick, 0, -32768);
    capture_watch_axes();
    EXPECT_EQ(capture_binding, nullptr);
    EXPECT_STREQ(settings.left_key.axis_name, "WheelPad axis 0");
    ASSERT_NE(settings.left_key.axis, nullptr);

    DrivingControl table[] = {{&settings.left_key, CHANNEL_STEER, +1.0f, 0.0f}, {}};
    memset(channels, 0, sizeof channels);
    controls_sum(table, channels);
    // The stick was pushed to the negative end, yet the channel reads +1: the captured range runs
    // in the direction of the push.
    EXPECT_FLOAT_EQ(channels[CHANNEL_STEER], 1.0f);
    controls_feed_bike(channels, bike);
    EXPECT_EQ(bike->steer, settings.reverse_steering.index == 1 ? -1.0f : 1.0f);

    SDL_JoystickSetVirtualAxis(stick, 0, 0);
    memset(channels, 0, sizeof channels);
    controls_sum(table, channels);
    EXPECT_FLOAT_EQ(channels[CHANNEL_STEER], 0.0f) << "a centred stick lets go";

    // The axis is closed before the saved binding is copied back, because the copy overwrites the
    // pointer to it.
    kova_axis_close(settings.left_key.axis);
    settings.left_key = saved;
    main_window = old_window;
    kova_test_window_free(window);
    SDL_JoystickClose(stick);
    SDL_JoystickDetachVirtual(index);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

TEST_F(Controls, ClutchRampsShiftsOnceAndStickyDabToggles)
{
    bike_set_clutch(bike, 1.0f);
    hold(7);
    tick();
    EXPECT_EQ(bike_clutch(bike), 0.0f) << "pulling acts at once";
    hold(7, 0);
    int ticks = 0;
    // The limit of 100 ends the loop if the clutch never gets back to 1.
    while (bike_clutch(bike) < 1.0f && ticks < 100) {
        tick();
        ticks++;
        if (ticks == 1) {
            // A released clutch comes back by 1/32 per tick, which makes the 32 ticks counted
            // below.
            EXPECT_FLOAT_EQ(bike_clutch(bike), 1.0f / 32);
        }
    }
    EXPECT_EQ(ticks, 32);

    int gear = bike_gear(bike);
    hold(5);
    // The shift key stays down for all 128 ticks, but the gear may go up only once per press.
    for (int i = 0; i < 128; i++)
        tick();
    EXPECT_EQ(bike_gear(bike), gear + 1);
    hold(5, 0);

    settings.sticky_dab.index = 1;
    frame_loop.sticky_dab_state = 0;
    frame_loop.sticky_dab_last = 0;
    std::vector<float> dab;
    // With sticky dab only a new press switches: the first turns it on, holding and releasing
    // change nothing, and the second press turns it off.
    for (int down : {1, 1, 0, 0, 1, 0}) {
        hold(8, down);
        tick();
        dab.push_back(bike->dab);
    }
    EXPECT_EQ(dab, (std::vector<float>{1, 1, 1, 1, 0, 0}));
    // Without sticky dab the value simply follows the key, down and up.
    settings.sticky_dab.index = 0;
    hold(8);
    tick();
    EXPECT_EQ(bike->dab, 1.0f);
    hold(8, 0);
    tick();
    EXPECT_EQ(bike->dab, 0.0f);
}

TEST_F(Controls, CaptureBindsTheNextNamedKeyOrButtonAndEscCancels)
{
    SettingBinding *binding = &settings.throttle_key;
    const char *old_name = binding->key_name;
    int32_t old_code = binding->key_code;
    menu_capture_control(binding);
    EXPECT_EQ(capture_binding, binding);
    capture_key_event(ESC);
    EXPECT_EQ(capture_binding, nullptr);
    // The pointer is compared, not the text: cancelling must leave the old name itself in place.
    EXPECT_EQ(binding->key_name, old_name);
    EXPECT_EQ(binding->key_code, old_code);

    // A bound axis is closed when a key takes its place.
    pad.device.open_axis_count = 1;
    // The binding takes over this allocation and the test does not free it. One axis is counted as
    // open, so closing it closes the device as well, which pad.closes shows.
    binding->axis = (InputAxis *)malloc(sizeof(InputAxis));
    *binding->axis = {&pad.device, 0};
    binding->axis_name = "pad.axis[0]";
    menu_capture_control(binding);
    capture_key_event('a'); // a character has no name: the capture goes on
    EXPECT_EQ(capture_binding, binding);
    capture_key_event(KEY_A);
    EXPECT_EQ(capture_binding, nullptr);
    EXPECT_STREQ(binding->key_name, "A");
    EXPECT_EQ(binding->key_code, KEY_A);
    EXPECT_EQ(binding->axis, nullptr);
    EXPECT_EQ(binding->axis_name, nullptr);
    EXPECT_EQ(pad.closes, 1);

    menu_capture_control(&settings.front_brake_key);
    capture_key_event(KOVA_MOUSE_RIGHT);
    EXPECT_STREQ(settings.front_brake_key.key_name, "Mouse Right");
    EXPECT_EQ(settings.front_brake_key.key_code, KOVA_MOUSE_RIGHT);
    // With no capture under way the call has to return without binding anything.
    capture_watch_axes(); // nothing to watch once the capture is over
}

TEST_F(Controls, EscDuringACaptureStaysInTheMenu)
{
    FrameLoop loop;
    frame_loop_init(&loop, &frame_loop_platform_io);
    menu_screen = MENU_MAIN;
    // The event handler is given the screen that was open when the tick began. Esc is used up by
    // the capture, so it must not act on the menu as well.
    int tick_screen = menu_screen;
    menu_capture_control(&settings.throttle_key);
    frame_loop_event(&loop, ESC, 1, &tick_screen);
    EXPECT_EQ(capture_binding, nullptr);
    EXPECT_EQ(menu_screen, MENU_MAIN);
    menu_screen = MENU_NONE;
}

TEST_F(Controls, TapBetweenFramesActsInTheTicksItsStampsCover)
{
    track_dir = "rabbithill";
    net_socket = -1;
    net_server_name = nullptr;
    FrameLoop loop;
    frame_loop_init(&loop, &scripted_loop_io);
    menu_screen = MENU_NONE;
    // Before each tick's feed: the channel of this tick, the bike as the previous tick left it.
    std::vector<float> channel_by_tick, bike_by_tick;
    loop_script = LoopScript{};
    loop_script.each_tick = [&](const FrameLoop *l) {
        channel_by_tick.push_back(l->channels[CHANNEL_THROTTLE]);
        // The callback runs before this tick's feed, so the bike lags the channel by one entry in
        // the expected lists.
        bike_by_tick.push_back(bike_throttle(bike));
    };
    // From 100 to 100.0625 are 8 / 128 seconds, hence eight ticks. The press at 100.017 comes
    // after tick 2's deadline of about 100.0156, and the release at 100.040 after tick 5's
    // 100.0391, so ticks 3 to 5 see the key down.
    loop.previous_clock = 100.0;
    // Eight ticks end at 100 + k / 128: the tap spans the deadlines of ticks 3, 4 and 5.
    loop_script.events = {{100.017, row_key(2), 1}, {100.040, row_key(2), 0}};
    loop_script.time = 100.0625;
    ASSERT_EQ(frame_loop_frame(&loop), 1);
    ASSERT_EQ(loop.own_bike_viewed, 1);
    EXPECT_EQ(channel_by_tick, (std::vector<float>{0, 0, 1, 1, 1, 0, 0, 0}));
    EXPECT_EQ(bike_by_tick, (std::vector<float>{0, 0, 0, 1, 1, 1, 0, 0}));
    track_dir = nullptr;
    // The callback holds references to this test's local variables and must not outlive them.
    loop_script = LoopScript{};
}

} // namespace
