// What the menus start, on the sample track in the headless dynamics world: a New Race with the
// default gates and the turning line-up, a time trial, the gates of series events, and setup
// changes that reach the player's own bike at once.
#include "bike/bike_controls.h"
#include "net/net_client.h"
#include "race/race_start.h"
#include "race/series.h"
#include "services/files/file_test.h"
#include "shell/frame_loop.h"
#include "shell/menu.h"
#include "shell/settings.h"
#include "tests/bike/dynamics_world.h"
#include "tests/race/race_cleanup.h"
#include "tests/shell/menu_test_keys.h"
#include "tools/sample_gates.h"
#include "tools/sample_track.h"
#include "world/track_loader.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string>

namespace {

const MenuKeys KEYS = TEST_MENU_KEYS;

class MenuRace : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string data = world.folder + "/data";
        ASSERT_TRUE(sample_write_track(data.c_str()) && sample_write_gates(data.c_str()));
        file_layer_reset();
        track_ids = track_names = ids;
        track_count = 1;
        track_choice.choices = ids;
        track_choice.count = 1;
        track_choice.index = 0;
        current_tick = 0;
        menu_keys = KEYS;
        menu_screen = MENU_MAIN;
        menu_selected = 0;
        cursor_x = cursor_y = -100;
    }
    void TearDown() override
    {
        race_test_cleanup();
    }

    static void press(int32_t code, int times = 1)
    {
        for (int i = 0; i < times; i++) {
            menu_screen_changed = 0;
            menu_key(code);
        }
    }
    // From the main menu: item on the main menu, then item on that screen, then enter.
    static void choose(int main_item, int item)
    {
        menu_screen = MENU_MAIN;
        menu_selected = 0;
        press(KEYS.down, main_item);
        press(KEYS.enter);
        press(KEYS.down, item);
        press(KEYS.enter);
    }

    DynamicsWorld world;
    const char *ids[2] = {SAMPLE_TRACK, nullptr};
};

int player_gate()
{
    for (int slot = 0; slot < MAX_RIDERS; slot++)
        if (rider_bikes[slot] && rider_kinds[slot] == SLOT_PLAYER)
            return slot + 1;
    return 0;
}

TEST_F(MenuRace, NewRaceStartsThePlayerAtGate20AndTheLineupTurnsAfterEachStart)
{
    choose(0, 1); // New Race, Start
    EXPECT_EQ(menu_screen, MENU_NONE);
    ASSERT_STREQ(track_dir, SAMPLE_TRACK);
    EXPECT_EQ(player_gate(), 20);
    EXPECT_EQ(viewed_slot, 19);
    for (int gate : {18, 19, 21, 22, 23}) {
        EXPECT_NE(rider_bikes[gate - 1], nullptr) << gate;
        EXPECT_EQ(rider_kinds[gate - 1], SLOT_AUTOPILOT) << gate;
    }
    EXPECT_EQ(rider_bikes[0], nullptr);
    EXPECT_FALSE(time_trial);
    EXPECT_EQ(race_laps, 5);
    EXPECT_EQ(race_duration_ticks, 0);

    rotate_lineup = 1;
    settings.minutes.value = 2;
    choose(0, 1);
    EXPECT_EQ(player_gate(), 20) << "this start used the line-up as it stood";
    EXPECT_EQ(race_duration_ticks, 2 * 60 * 128);
    EXPECT_EQ(settings.slot[20].index, GATE_HUMAN) << "the next one turns by one";
    EXPECT_EQ(settings.slot[19].index, GATE_ROBOT);
    choose(0, 1);
    EXPECT_EQ(player_gate(), 21);
    EXPECT_EQ(settings.slot[21].index, GATE_HUMAN);
    EXPECT_EQ(settings.slot[0].index, GATE_EMPTY);
}

TEST_F(MenuRace, TimeTrialStartsThePlayerAloneAndBikeSetupReachesTheOwnBike)
{
    choose(3, 1); // Time Trial, Start
    EXPECT_EQ(menu_screen, MENU_NONE);
    ASSERT_NE(rider_bikes[0], nullptr);
    EXPECT_EQ(rider_kinds[0], SLOT_PLAYER);
    for (int slot = 1; slot < MAX_RIDERS; slot++)
        EXPECT_EQ(rider_bikes[slot], nullptr) << slot;
    EXPECT_TRUE(time_trial);
    EXPECT_EQ(race_laps, 1000);
    Bike *bike = rider_bikes[0];

    menu_screen = MENU_BIKE_SETUP;
    menu_selected = 0;
    press(KEYS.down, 18); // Stop Wheelies
    press(KEYS.right);
    EXPECT_EQ(bike_stop_wheelies(bike), 3) << "Yes";
    press(KEYS.right);
    EXPECT_EQ(bike_stop_wheelies(bike), 2) << "Front Only";
    press(KEYS.up, 3); // Arcade Physics
    net_no_arcade = 1;
    press(KEYS.left); // Yes to No and back again: the server's rule wins
    press(KEYS.left);
    EXPECT_EQ(settings.arcade.index, 1);
    EXPECT_EQ(bike_arcade(bike), 0);
    net_no_arcade = 0;

    menu_screen = MENU_STABILITY;
    menu_selected = 0;
    press(KEYS.down, 3); // Roll Limit Angle, in degrees on the screen
    press(KEYS.right);
    EXPECT_NEAR(bike_roll_limit_angle(bike), (float)(settings.roll_limit_angle.value * M_PI / 180),
                1e-5);
}

// A field of 20 robots: the first event puts them on gates 1 to 20 with the player at 21; the
// second starts them by the first event's places, the last finisher at gate 11, the winner at 21.
TEST_F(MenuRace, SeriesEventsLineUpByThePreviousPlaces)
{
    SeriesEvent events[2] = {};
    Series series = {};
    series.name = "Cup";
    series.event_count = 2;
    series.events = events;
    series.robot_count = 20;
    series.skill = 1;
    for (int i = 0; i < 20; i++)
        series.robot_numbers[i] = 20 + i;
    for (SeriesEvent &e : events)
        e.laps = 2;
    series_list = &series;
    series_count = 1;
    series_selected = 0;

    ASSERT_EQ(menu_start_series_event(), 1);
    for (int i = 0; i < 20; i++) {
        ASSERT_NE(rider_bikes[i], nullptr) << i;
        EXPECT_EQ(rider_kinds[i], SLOT_AUTOPILOT);
        EXPECT_EQ(std::string(bike_number(rider_bikes[i])), std::to_string(20 + i));
    }
    EXPECT_EQ(player_gate(), 21);
    EXPECT_EQ(race_laps, 2);

    // Robot i finished in place i; the player was not classified.
    for (int i = 0; i < 20; i++)
        events[0].finish_positions[i] = i;
    events[0].finish_positions[20] = 20;
    series.completed = 1;
    ASSERT_EQ(menu_start_series_event(), 1);
    EXPECT_EQ(player_gate(), 11);
    ASSERT_NE(rider_bikes[9], nullptr);
    EXPECT_STREQ(bike_number(rider_bikes[9]), "39") << "the last robot at gate 10";
    ASSERT_NE(rider_bikes[20], nullptr);
    EXPECT_STREQ(bike_number(rider_bikes[20]), "20") << "the winner at gate 21";
    series_list = nullptr;
}

} // namespace
