// The shell's start-up state, taken before main and put back before every test, so the tests of
// one program pass in one process and in any order.
#include "tests/shell/shell_state.h"

#include "services/util/message.h"
#include "services/util/render_params.h"
#include "shell/frame_loop.h"
#include "shell/hud.h"
#include "shell/menu.h"
#include "shell/scene.h"
#include "shell/settings.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <string>

namespace {

struct TextCopy {
    SettingText *record;
    std::string text;
};

struct ShellState {
    Settings settings;
    SettingChoice track_choice;
    SettingText console_line;
    int xres, yres;
    float ground_detail, lod_scale, lod_bias, roost_erode;
    int ground_texture_detail, ground_texture_size, texture_detail, roost_frequency;
    int flat_shading, no_vertex_arrays, tester_robots, learn_lines, debug_level;
    int draw_fps, draw_time, draw_ping, draw_render_stats, spy_mode, billboard_lookahead;
    int server_history_cursor;
    TextCopy texts[4];
};

ShellState take(void)
{
    return {settings,        track_choice,   console_line,      xres,
            yres,            ground_detail,  lod_scale,         lod_bias,
            roost_erode,     ground_texture_detail,             ground_texture_size,
            texture_detail,  roost_frequency, flat_shading,     no_vertex_arrays,
            tester_robots,   learn_lines,    debug_level,       draw_fps,
            draw_time,       draw_ping,      draw_render_stats, spy_mode,
            billboard_lookahead,             server_history_cursor,
            {{&settings.name, settings.name.buffer},
             {&settings.number, settings.number.buffer},
             {&settings.server_name, settings.server_name.buffer},
             {&console_line, console_line.buffer}}};
}

// Settings, texts and sizes are constant-initialised, so this copy, made while the program's
// statics are set up, holds their start-up values.
const ShellState s_start = take();

struct Restorer : ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { shell_state_restore(); }
};

const bool s_listening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new Restorer);
    return true;
}();

} // namespace

void shell_state_restore(void)
{
    const ShellState &s = s_start;
    settings = s.settings;
    track_choice = s.track_choice;
    console_line = s.console_line;
    xres = s.xres;
    yres = s.yres;
    ground_detail = s.ground_detail;
    lod_scale = s.lod_scale;
    lod_bias = s.lod_bias;
    roost_erode = s.roost_erode;
    ground_texture_detail = s.ground_texture_detail;
    ground_texture_size = s.ground_texture_size;
    texture_detail = s.texture_detail;
    roost_frequency = s.roost_frequency;
    flat_shading = s.flat_shading;
    no_vertex_arrays = s.no_vertex_arrays;
    tester_robots = s.tester_robots;
    learn_lines = s.learn_lines;
    debug_level = s.debug_level;
    draw_fps = s.draw_fps;
    draw_time = s.draw_time;
    draw_ping = s.draw_ping;
    draw_render_stats = s.draw_render_stats;
    spy_mode = s.spy_mode;
    billboard_lookahead = s.billboard_lookahead;
    server_history_cursor = s.server_history_cursor;
    memset(server_history, 0, sizeof server_history);
    for (const TextCopy &copy : s.texts)
        snprintf(copy.record->buffer, (size_t)copy.record->max_length + 1, "%s", copy.text.c_str());
    (void)s_listening;
}
