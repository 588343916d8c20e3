// The HUD and the overlay on screen: the player's HUD in a race on the sample track against a
// stored picture, the needle and the shifter following what the riding bike reports, the
// results table, and the frame-rate figure that waits for a frame time.
#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "bike/bike_engine.h"
#include "race/race_start.h"
#include "race/standings.h"
#include "services/files/file_test.h"
#include "services/gfx/image.h"
#include "services/util/message.h"
#include "shell/frame_loop.h"
#include "shell/hud.h"
#include "shell/scene.h"
#include "shell/settings.h"
#include "tests/race/race_harness.h"
#include "tests/shell/shell_screen.h"
#include "tests/shell/timed_riders.h"
#include "tools/sample_scenery.h"
#include "world/track_loader.h"
#include "world/lighting.h"
#include "world/timing_gates.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <math.h>
#include <memory>
#include <set>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

const float TACH_SIZE = 0.233402513f; // the dial's half side, of the half height

const int PLAYER_GATE = 2;

// A race on the sample track: the player on gate 3 among robots, the HUD following the player.
struct HudOnScreen : ShellScreen {
    std::unique_ptr<RaceHarness> harness;
    Bike *bike = nullptr;
    void SetUp() override
    {
        W = 640; // large enough to read the overlay's 50 lines
        H = 480;
        harness = std::make_unique<RaceHarness>();
        data = harness->world.folder + "/data";
        ShellScreen::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(sample_write_scenery(data.c_str())); // for the track map
        file_layer_reset();
        ASSERT_NE(harness->start({{0, GATE_ROBOT}, {1, GATE_ROBOT}, {PLAYER_GATE, GATE_HUMAN},
                                  {3, GATE_ROBOT}},
                                 0, 3),
                  0);
        ASSERT_EQ(viewed_slot, PLAYER_GATE);
        ASSERT_NE(track_map_texture, 0u);
        bike = rider_bikes[viewed_slot];
        ASSERT_NE(bike, nullptr);
    }
    void TearDown() override
    {
        harness.reset();
        ShellScreen::TearDown();
    }
    Shot draw_hud()
    {
        clear_view();
        hud_draw(viewed_slot);
        return shot();
    }
    void race(int ticks)
    {
        for (int i = 0; i < ticks; i++)
            harness->tick();
    }
};

// Pixels of the dial: its centre and half side, y down.
struct Dial {
    float cx, cy, s;
};

Dial dial(const Shot &shot)
{
    float s = TACH_SIZE * (float)shot.height / 2;
    return {(float)shot.width - s, (float)shot.height - s, s};
}

bool needle_red(const Shot &shot, float degrees, float radius)
{
    Dial d = dial(shot);
    float a = degrees * 3.14159265f / 180;
    int x = (int)lroundf(d.cx + radius * d.s * sinf(a) - 0.5f);
    int y = (int)lroundf(d.cy - radius * d.s * cosf(a) - 0.5f);
    const uint8_t *p = shot.pixel(x, y);
    return p[0] > 140 && p[1] < 60 && p[2] < 60;
}

// The gear whose cell of the shifter picture the drawn shifter matches best, over the
// picture's opaque texels.
int gear_shown(const Shot &shot, const std::string &folder)
{
    int32_t w = 0, h = 0, channels = 0;
    uint8_t *grid = image_png_read((folder + "/shifter.png").c_str(), &w, &h, &channels);
    EXPECT_NE(grid, nullptr);
    if (!grid || channels != 4)
        return -1;
    Dial d = dial(shot);
    float half = d.s / 3;
    int best = -1;
    double best_error = 0;
    for (int gear = 0; gear < 6; gear++) {
        double error = 0;
        int count = 0;
        for (int y = (int)(d.cy - half) + 1; y < (int)(d.cy + half); y++)
            for (int x = (int)(d.cx - half) + 1; x < (int)(d.cx + half); x++) {
                float u = (x + 0.5f - (d.cx - half)) / (2 * half);
                float v = (y + 0.5f - (d.cy - half)) / (2 * half);
                int tx = (int)(((gear % 3) + u) / 3 * (float)w);
                int ty = (int)(((gear / 3) + v) / 3 * (float)h);
                const uint8_t *t = &grid[((size_t)ty * (size_t)w + (size_t)tx) * 4];
                if (t[3] < 200)
                    continue;
                const uint8_t *p = shot.pixel(x, y);
                error += abs(p[0] - t[0]) + abs(p[1] - t[1]) + abs(p[2] - t[2]);
                count++;
            }
        error /= count > 0 ? count : 1;
        if (best < 0 || error < best_error) {
            best = gear;
            best_error = error;
        }
    }
    free(grid);
    return best;
}

TEST_F(HudOnScreen, TheHudOfThePlayerOnTheGate)
{
    bike->engine_speed = 9000.0f * 2 * 3.14159265f / 60; // rad/s
    bike_set_gear(bike, 2);
    Shot shot = draw_hud();
    expect_like_stored(shot, "hud_picture.png");
    EXPECT_TRUE(needle_red(shot, hud_needle_degrees(bike_engine_rpm(bike)), 0.55f));
    race(3 * 128);
    EXPECT_GT(shot_changes(shot, draw_hud(), W / 4, H / 3, W * 3 / 4, H * 2 / 3), 100)
        << "the title is gone at 3 s";
}

// The stored picture catches a missing small object: the same HUD with only the needle taken
// away (the dial under it from a picture whose needle points elsewhere) is no longer alike,
// while the HUD itself with a step of rounding on every channel still is.
TEST_F(HudOnScreen, TheStoredPictureMissesANeedleThatIsGone)
{
    bike->engine_speed = 9000.0f * 2 * 3.14159265f / 60; // rad/s, as in the stored picture
    bike_set_gear(bike, 2);
    Shot with = draw_hud();
    float degrees = hud_needle_degrees(bike_engine_rpm(bike));
    bike->engine_speed = 1000.0f * 2 * 3.14159265f / 60;
    Shot elsewhere = draw_hud();

    Shot without = with, rounded = with;
    Dial d = dial(with);
    long taken = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            float dx = (float)x + 0.5f - d.cx, dy = d.cy - ((float)y + 0.5f);
            float off = fabsf(remainderf(atan2f(dx, dy) * 180 / 3.14159265f - degrees, 360));
            size_t at = ((size_t)y * W + x) * 3;
            if (hypotf(dx, dy) < d.s && off < 20 &&
                shot_changes(with, elsewhere, x, y, x + 1, y + 1)) {
                memcpy(&without.rgb[at], &elsewhere.rgb[at], 3);
                taken++;
            }
            for (int c = 0; c < 3; c++) {
                int v = with.rgb[at + c];
                rounded.rgb[at + c] = (uint8_t)((x + y + c) % 2 ? (v < 255 ? v + 1 : v - 1)
                                                                : (v > 0 ? v - 1 : v + 1));
            }
        }
    EXPECT_GT(taken, PICTURE_PIXELS_OFF_MAX);
    EXPECT_LT(taken, W * H / 400) << "the needle is a small part of the picture";

    int32_t w = 0, h = 0, channels = 0;
    uint8_t *stored = image_png_read(RK_TEST_DATA "/hud_picture.png", &w, &h, &channels);
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(w * h * channels, (int)with.rgb.size());
    size_t bytes = with.rgb.size();
    EXPECT_TRUE(pictures_alike(picture_difference(with.rgb.data(), stored, bytes)));
    EXPECT_TRUE(pictures_alike(picture_difference(rounded.rgb.data(), stored, bytes)));
    EXPECT_FALSE(pictures_alike(picture_difference(without.rgb.data(), stored, bytes)))
        << taken << " needle pixels gone";
    free(stored);
}

TEST_F(HudOnScreen, NeedleAndShifterShowWhatTheRidingBikeReports)
{
    // Waiting behind the gate, then away once it is down, shifting as "Automatic Shifting" does.
    ASSERT_TRUE(bike_auto_shift(bike));
    race(race_start_tick - current_tick + 64);
    bike_set_throttle(bike, 1);
    bike_set_clutch(bike, 1); // the lever let out
    std::set<int> gears;
    float lowest = 1e9f, highest = 0;
    for (int second = 0; second < 8; second++) {
        race(128);
        float rpm = bike_engine_rpm(bike);
        int gear = bike_gear(bike);
        Shot shot = draw_hud();
        float degrees = hud_needle_degrees(rpm);
        EXPECT_TRUE(needle_red(shot, degrees, 0.55f)) << rpm << " rpm";
        EXPECT_FALSE(needle_red(shot, degrees + 180, 0.55f)) << rpm << " rpm, the other way";
        EXPECT_EQ(gear_shown(shot, data), gear) << "at " << second + 1 << " s";
        gears.insert(gear);
        lowest = fminf(lowest, rpm);
        highest = fmaxf(highest, rpm);
    }
    EXPECT_GE(gears.size(), 3u) << "the ride went up through the gears";
    EXPECT_GT(highest - lowest, 1000) << "and the engine speed moved";
    EXPECT_EQ(bike->crash_timer, 0);
}

TEST_F(HudOnScreen, TheLeanIndicatorOnlyWhenSetAndRedPastThirtySixDegrees)
{
    Shot off = draw_hud();
    settings.lean_indicator.index = 1;
    // Lean the frame over by 45 degrees: the band grows on the low side and turns red.
    dMatrix3 r;
    dRFromAxisAndAngle(r, 0, 0, 1, 0.7853982);
    dBodySetRotation(bike_frame_body(bike), r);
    Shot leaning = draw_hud();
    settings.lean_indicator.index = 0;
    long changed = shot_changes(off, leaning, 0, 0, W, H);
    EXPECT_GT(changed, 200);
    int reddish = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            const uint8_t *p = leaning.pixel(x, y), *q = off.pixel(x, y);
            reddish += p[0] > q[0] + 8 && p[2] < q[2];
        }
    EXPECT_GT(reddish, 100);
}

struct OverlayOnScreen : ShellScreen {
    TimedRiders riders;
    void SetUp() override
    {
        W = 640;
        H = 480;
        ShellScreen::SetUp();
        timed_track();
        draw_fps = draw_time = draw_ping = draw_render_stats = 0;
        message_log = MessageLog{};
        results_final = 0;
    }
    void TearDown() override
    {
        riders.clear();
        timed_track_clear();
        results_final = 0;
        final_standings_count = 0;
        ShellScreen::TearDown();
    }
    Shot draw_overlay(int viewed)
    {
        clear_view();
        hud_draw_overlay(viewed);
        return shot();
    }
};

TEST_F(OverlayOnScreen, NoFrameRateBeforeAFrameTimeExists)
{
    Shot empty = draw_overlay(0);
    draw_fps = 1;
    frame_time_max = 0; // the first frame: no time measured yet
    EXPECT_EQ(shot_changes(empty, draw_overlay(0), 0, 0, W, H), 0);
    frame_time_max = 0.02;
    EXPECT_GT(shot_changes(empty, draw_overlay(0), 0, 0, W / 4, H / 25), 20) << "FPS - 50";
    EXPECT_EQ(shot_changes(empty, draw_overlay(0), 0, 0, W, H), 0) << "the time was reset";
}

TEST_F(OverlayOnScreen, FinalResultsWithAPenaltyAndTheOverlayLines)
{
    // Three laps each; rider 9 cut the track and had 1.5 s added.
    riders.add(0, "12", {100, 200, 300, 400, 500, 700, 800, 900, 1000});
    riders.add(1, "9", {100, 210, 310, 405, 505, 705, 800, 905, 1010});
    riders.add(2, "4", {120, 220, 330, 430, 530, 760, 860, 960, 1100});
    for (Bike *b : riders.bikes)
        b->finished = 1;
    riders.order({0, 1, 2});
    final_standings[0] = standings[0];
    final_standings[1] = standings[2];
    final_standings[2] = {1, 9, 1010 + 192};
    final_standings_count = 3;
    results_final = 1;
    msg_print("Rider 12 wins\n");
    msg_print("Rider 9 penalized\n");
    message_log.shown = 2;
    draw_time = 1;
    current_tick = 1300;
    Shot shot = draw_overlay(1);
    expect_like_stored(shot, "hud_results.png");
}

} // namespace
