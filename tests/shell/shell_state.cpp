// The shell's start-up state, taken before the first test and put back before every test, so
// the tests of one program pass in one process and in any order.
#include "tests/shell/shell_state.h"

#include "race/demo.h"
#include "race/series.h"
#include "services/util/message.h"
#include "services/util/render_params.h"
#include "shell/cameras.h"
#include "shell/frame_loop.h"
#include "shell/game_lists.h"
#include "shell/hud.h"
#include "shell/menu.h"
#include "shell/menu_screens.h"
#include "shell/options.h"
#include "shell/scene.h"
#include "shell/settings.h"
#include "shell/startup.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <string>

namespace {

// Every variable put back, by its address and size: the settings records, the window size, the
// render parameters, the overlay switches, the command-line options, the line-up, the
// window and cameras, and the menus' screen, selection, pages and lists.
struct Kept {
    void *at;
    size_t size;
};

#define KEPT(variable) Kept{&(variable), sizeof(variable)}
const Kept kept[] = {
    KEPT(settings),          KEPT(track_choice),      KEPT(console_line),
    KEPT(xres),              KEPT(yres),              KEPT(ground_detail),
    KEPT(ground_texture_detail), KEPT(ground_texture_size), KEPT(lod_scale),
    KEPT(lod_bias),          KEPT(texture_detail),    KEPT(roost_frequency),
    KEPT(roost_erode),       KEPT(flat_shading),      KEPT(no_vertex_arrays),
    KEPT(tester_robots),     KEPT(learn_lines),       KEPT(debug_level),
    KEPT(draw_fps),          KEPT(draw_time),         KEPT(draw_ping),
    KEPT(draw_render_stats), KEPT(spy_mode),          KEPT(billboard_lookahead),
    KEPT(server_history),    KEPT(server_history_cursor), KEPT(menu_keys),
    KEPT(menu_screen),       KEPT(menu_selected),     KEPT(menu_screen_changed),
    KEPT(quit_requested),    KEPT(rotate_lineup),     KEPT(demo_page),
    KEPT(chooser_source),    KEPT(chooser_page),      KEPT(chooser_return),
    KEPT(menu_hit_lists),    KEPT(demo_paths),        KEPT(demo_names),
    KEPT(demo_count),        KEPT(series_list),       KEPT(series_count),
    KEPT(series_selected),   KEPT(series_active),     KEPT(series_active_event),
    KEPT(series_page),       KEPT(shell_options),     KEPT(race_lineup),
    KEPT(demo_play_name),    KEPT(current_video_mode), KEPT(cursor_x),
    KEPT(cursor_y),          KEPT(window_width),      KEPT(window_height),
    KEPT(frame_time_min),    KEPT(frame_time_max),    KEPT(view_half_width),
    KEPT(view_half_height),  KEPT(camera_position),   KEPT(camera_orientation),
    KEPT(camera_velocity),   KEPT(free_camera_yaw),   KEPT(free_camera_pitch),
    KEPT(free_camera_yaw_rate), KEPT(free_camera_pitch_rate), KEPT(free_camera_speed),
};
#undef KEPT

// The texts the settings point at, kept beside them.
SettingText *const texts[] = {&settings.name, &settings.number, &settings.server_name,
                              &console_line};

struct Start {
    std::string bytes;
    std::string texts[sizeof ::texts / sizeof ::texts[0]];
};

Start take(void)
{
    Start start;
    for (const Kept &k : kept)
        start.bytes.append((const char *)k.at, k.size);
    for (size_t i = 0; i < sizeof ::texts / sizeof ::texts[0]; i++)
        start.texts[i] = ::texts[i]->buffer;
    return start;
}

// Taken when the tests begin, once every static of the program is set up (the menus fill their
// hit lists then) and before any test has changed anything.
Start s_start;

struct Restorer : ::testing::EmptyTestEventListener {
    void OnTestProgramStart(const ::testing::UnitTest &) override { s_start = take(); }
    void OnTestStart(const ::testing::TestInfo &) override { shell_state_restore(); }
};

const bool s_listening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new Restorer);
    return true;
}();

} // namespace

void shell_state_restore(void)
{
    if (s_start.bytes.empty())
        return; // the tests have not begun
    size_t at = 0;
    for (const Kept &k : kept) {
        memcpy(k.at, s_start.bytes.data() + at, k.size);
        at += k.size;
    }
    for (size_t i = 0; i < sizeof texts / sizeof texts[0]; i++)
        snprintf(texts[i]->buffer, (size_t)texts[i]->max_length + 1, "%s", s_start.texts[i].c_str());
    (void)s_listening;
}
