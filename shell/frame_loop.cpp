// The frame loop, the heart of the game.
//
// Simulated time moves in ticks of PHYSICS_TICK; real time only paces the frames. Each frame
// measures how much real time passed since the previous one (at most 0.125 s, so a stall costs
// at most 16 ticks and the simulation falls behind instead of spiralling; at least one tick, so
// at most 128 frames a second), adds it to target_time and runs ticks while sim_time is below
// it. "--lock-fps" fixes the frame time and "--warp" makes it 100 ticks; online the frame time
// is scaled to follow the race server's tick.
//
// The ticks of one frame are spread over the real time the frame stands for: tick k's deadline
// is now - (target_time - sim_time), so the last one ends at now. A tick takes only the events
// stamped by its deadline, so a key pressed and released between two frames is down in exactly
// the ticks whose deadlines fall between its two stamps. Deadlines are kept in double precision:
// in single precision a clock that has run for hours would round several ticks onto one deadline.
#include "shell/frame_loop.h"

#include "bike/bike_controls.h"
#include "bike/engine_sound.h"
#include "editor/editor.h"
#include "net/net_client.h"
#include "platform/kova.h"
#include "race/demo.h"
#include "race/race_start.h"
#include "race/race_tick.h"
#include "race/standings.h"
#include "services/files/file_layer.h"
#include "services/gfx/font.h"
#include "services/util/memory.h"
#include "services/util/message.h"
#include "services/util/sim_constants.h"
#include "shell/cameras.h"
#include "shell/hud.h"
#include "shell/loading_screen.h"
#include "shell/menu.h"
#include "shell/menu_screens.h"
#include "shell/options.h"
#include "shell/rider_view.h"
#include "shell/scene.h"
#include "shell/screen_capture.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "world/terrain.h"
#include "world/timing_gates.h"
#include "world/track_loader.h"

#include <GL/gl.h>
#include <math.h>
#include <string.h>

FrameLoop frame_loop;

int cursor_x, cursor_y;
int window_width, window_height;
double frame_time_min = 1000.0, frame_time_max;
int spy_mode;

static const double FRAME_TIME_MAX = 0.125;
static const double SLEEP_SLICE = 0.125; // s
static const int WARP_TICKS = 100;
static const int AUDIO_BLOCK_BYTES = 1380; // 690 stereo frames of one tick
static const int STATUS_TEXT_LINES = 30;
static const int TAB_CHARACTER = 9;

static double platform_now(void)
{
    int32_t s, us;
    kova_clock(&s, &us);
    return s + us * 1e-6;
}

// In slices, so a stop request acts within a slice however long the sleep was meant to be.
static void platform_sleep(double seconds)
{
    while (seconds > 0 && !kova_stop_requested()) {
        double slice = seconds < SLEEP_SLICE ? seconds : SLEEP_SLICE;
        int32_t whole = (int32_t)slice;
        kova_sleep(whole, (int32_t)((slice - whole) * 1e6));
        seconds -= slice;
    }
}

static int platform_next_due(int32_t *code, int32_t *down, int32_t seconds, int32_t microseconds)
{
    return kova_event_next_due(main_window, code, down, seconds, microseconds);
}

static int platform_next(int32_t *code, int32_t *down)
{
    return kova_event_next(main_window, code, down);
}

const FrameLoopIo frame_loop_platform_io = {platform_now, platform_sleep, platform_next_due,
                                            platform_next, nullptr};

void frame_loop_init(FrameLoop *loop, const FrameLoopIo *io)
{
    *loop = FrameLoop{};
    loop->camera_mode = CAMERA_RIDER;
    loop->chase_distance = 10.0f;
    loop->chase_height = 5.0f;
    memcpy(loop->controls, driving_controls, sizeof loop->controls);
    loop->io = io;
}

static int offline(void)
{
    return net_socket == -1;
}

static void refresh_viewed_bike(FrameLoop *loop)
{
    loop->viewed_bike = rider_bikes[viewed_slot];
    if (!track_dir)
        loop->camera_mode = CAMERA_TITLE;
}

static void note_frame_time(double e)
{
    if (e < frame_time_min)
        frame_time_min = e;
    if (e > frame_time_max)
        frame_time_max = e;
}

double frame_time_measure(FrameLoop *loop, double *now)
{
    *now = loop->io->now();
    double e = *now - loop->previous_clock;
    if (offline() && shell_options.lock_fps > 0) {
        double period = 1.0 / shell_options.lock_fps;
        if (period > e)
            loop->io->sleep(period - e);
        *now = loop->io->now();
        e = *now - loop->previous_clock;
        note_frame_time(e);
        // A sleep cut short by a stop request: the frame ends now, or a period far longer
        // than the run would leave the ticks running for ever.
        return e < period - SLEEP_SLICE ? e : period;
    }
    for (;;) {
        note_frame_time(e);
        if (offline() && shell_options.warp)
            return WARP_TICKS * PHYSICS_TICK;
        if (e >= PHYSICS_TICK)
            break;
        loop->io->sleep(PHYSICS_TICK - e);
        *now = loop->io->now();
        e = *now - loop->previous_clock;
    }
    double dt = e < FRAME_TIME_MAX ? e : FRAME_TIME_MAX;
    if (!offline()) {
        float lead = (float)(net_server_tick - current_tick - 1) * (float)PHYSICS_TICK;
        auto clamp01 = [](float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); };
        if (lead < 0)
            dt *= 0.5f + 0.5f * clamp01(lead + 1.0f);
        else if (current_tick < race_start_tick)
            dt *= 1.0f + 3.0f * clamp01(lead);
        else
            dt *= 1.0f + 0.125f * clamp01(8.0f * lead);
    }
    return dt;
}

// Previous (-1) or Next (+1) Bike: the neighbour of the viewed slot in the running order.
static void change_viewed_slot(FrameLoop *loop, int step)
{
    if (standings_count <= 0)
        return;
    int k = standings_count;
    for (int i = 0; i < standings_count; i++)
        if (standings[i].slot == viewed_slot) {
            k = i;
            break;
        }
    int n = k + step;
    if (n < 0)
        n = 0;
    if (n > standings_count - 1)
        n = standings_count - 1;
    int warm_up = !offline() && net_race_slot == MAX_RIDERS;
    if (!loop->own_bike_viewed || warm_up || spy_mode)
        viewed_slot = standings[n].slot;
}

static int pressed(int32_t code, int32_t down, const SettingBinding *binding)
{
    return down && code == binding->key_code;
}

// The editor hears the buttons only while its camera is on with no menu open, so a release
// in a menu or after Tab never reaches it: whenever it gains or loses them it lets them go, and
// no stroke or view drag outlives its button.
static void editor_follow_input(FrameLoop *loop)
{
    int has_input = loop->camera_mode == CAMERA_EDITOR && menu_screen < 0;
    if (has_input == loop->editor_has_input)
        return;
    loop->editor_has_input = has_input;
    editor_release_buttons();
}

static void dispatch_event(FrameLoop *loop, int32_t code, int32_t down, int *tick_screen)
{
    if (menu_screen != *tick_screen) {
        *tick_screen = menu_screen;
        menu_screen_changed = 1;
    }
    controls_key_event(loop->controls, code, down);
    if (code == menu_keys.cursor_left)
        loop->menu_mouse_down = down;
    if (capture_binding && down) {
        capture_key_event(code);
        return;
    }
    if (down && code == menu_keys.esc) {
        menu_screen = menu_screen < 0 ? MENU_MAIN : MENU_NONE;
        menu_selected = 0;
    }
    if (menu_screen >= 0) {
        if (!down)
            return;
        menu_key(code);
        refresh_viewed_bike(loop);
        return;
    }

    int editing = loop->camera_mode == CAMERA_EDITOR;
    if (!editing && pressed(code, down, &settings.console_key)) {
        menu_screen = MENU_CONSOLE;
        menu_selected = 0;
        return;
    }
    if (loop->camera_mode == CAMERA_TITLE)
        return;
    if (editing && editor_key(code, down))
        return;
    if (pressed(code, down, &settings.pause_key) && !net_server_name) {
        loop->paused = !loop->paused;
    } else if (pressed(code, down, &settings.step_key) && loop->paused) {
        race_tick();
    } else if (code == TAB_CHARACTER && down) {
        loop->camera_mode = camera_tab(loop->camera_mode);
    } else if (pressed(code, down, &settings.rewind_key)) {
        demo_seek(-1);
    } else if (pressed(code, down, &settings.skip_key)) {
        demo_seek(+1);
    } else if (pressed(code, down, &settings.prev_key)) {
        change_viewed_slot(loop, -1);
    } else if (pressed(code, down, &settings.next_key)) {
        change_viewed_slot(loop, +1);
    } else if (pressed(code, down, &settings.screenshot_key) && !editing) {
        loop->screenshot_wanted = 1;
    }
}

void frame_loop_event(FrameLoop *loop, int32_t code, int32_t down, int *tick_screen)
{
    editor_follow_input(loop);
    dispatch_event(loop, code, down, tick_screen);
    editor_follow_input(loop);
}

static void take_events(FrameLoop *loop, double deadline, double now, int *tick_screen)
{
    int32_t code, down;
    for (;;) {
        int got;
        if (deadline < now) {
            double whole = floor(deadline < 0 ? 0 : deadline);
            int32_t us = (int32_t)(((deadline < 0 ? 0 : deadline) - whole) * 1e6);
            got = loop->io->next_due(&code, &down, (int32_t)whole, us);
        } else {
            got = loop->io->next(&code, &down);
        }
        if (!got)
            return;
        frame_loop_event(loop, code, down, tick_screen);
    }
}

static void run_tick(FrameLoop *loop, double now)
{
    loop->sim_time += PHYSICS_TICK;
    double deadline = now - (loop->target_time - loop->sim_time);
    memset(loop->channels, 0, sizeof loop->channels);
    int tick_screen = menu_screen;

    take_events(loop, deadline, now, &tick_screen);
    if (capture_binding)
        capture_watch_axes();
    controls_sum(loop->controls, loop->channels);
    if (loop->io->tick_events_done)
        loop->io->tick_events_done(loop);

    // Offline, a menu over the own bike stops the world.
    if (!net_server_name && menu_screen >= 0 && loop->own_bike_viewed)
        return;
    editor_follow_input(loop);
    if (loop->camera_mode == CAMERA_EDITOR) {
        editor_tick();
        if (!net_server_name)
            return;
    } else if (menu_screen < 0 && loop->camera_mode != CAMERA_TITLE) {
        if (loop->own_bike_viewed)
            controls_feed_bike(loop->channels, loop->viewed_bike);
        else if (loop->camera_mode == CAMERA_CHASE)
            chase_camera_control(loop, loop->channels);
        else if (loop->camera_mode == CAMERA_FREE)
            free_camera_control(loop, loop->channels);
    }
    if (net_server_name)
        loop->paused = 0;
    net_tick();
    refresh_viewed_bike(loop);
    if (loop->paused || loop->camera_mode == CAMERA_TITLE || (!offline() && net_server_tick <= 0))
        return;
    race_tick();
    if (shell_options.record_audio_name && audio_device) {
        const uint8_t *block = kova_audio_mix_block(audio_device);
        if (block && loop->audio_capture_file)
            file_write(loop->audio_capture_file, block, AUDIO_BLOCK_BYTES);
    }
}

// The ticks of one frame, while sim_time < target_time.
static void frame_loop_ticks(FrameLoop *loop, double now)
{
    while (loop->sim_time < loop->target_time)
        run_tick(loop, now);
}

// "Paused" and the warm-up notice, white with a shadow, centred across the window.
static void draw_status_texts(const FrameLoop *loop, int width, int height)
{
    int show_paused = loop->paused && shell_options.show_pause_text;
    int warm_up = loop->own_bike_viewed && net_socket != -1 && net_race_slot == MAX_RIDERS;
    if (!show_paused && !warm_up)
        return;
    widget_begin_text_frame(STATUS_TEXT_LINES);
    float across = height > 0 ? (float)STATUS_TEXT_LINES * (float)width / (float)height : 0.0f;
    struct StatusText {
        int shown;
        float line;
        const char *text;
    };
    const StatusText texts[] = {{show_paused, 1.0f, "Paused"},
                                {warm_up, 28.0f, "Warmup mode - collisions disabled"}};
    for (const StatusText &status : texts)
        if (status.shown) {
            glPushMatrix();
            glTranslatef(0.0f, -status.line, 0.0f);
            font_draw_text_centred_shadowed(1, 1, 1, 1, 0, across, status.text);
            glPopMatrix();
        }
    widget_end();
}

// The menu screen the last frame showed, so that --debug logs each screen as it first shows:
// keys typed after that line reach the screen (scripted runs wait for it).
static int s_drawn_screen = -2;

// 0 when the window is gone.
static int draw_frame(FrameLoop *loop)
{
    WindowFrame *frame = main_window ? kova_gl_begin_frame(main_window) : nullptr;
    if (!frame)
        return 1;
    window_width = frame->width;
    window_height = frame->height;
    if (current_video_mode == 1) {
        xres = frame->width;
        yres = frame->height;
    }
    view_set_projection(frame->width, frame->height);
    int hud = shell_options.show_hud;
    switch (loop->camera_mode) {
    case CAMERA_RIDER:
        camera_rider_view(loop->viewed_bike ? bike_rider_body(loop->viewed_bike) : nullptr,
                          viewed_slot);
        if (hud)
            hud_draw(viewed_slot);
        break;
    case CAMERA_CHASE:
        chase_camera_view(loop);
        if (hud)
            hud_draw(viewed_slot);
        break;
    case CAMERA_FREE:
        free_camera_view();
        break;
    case CAMERA_EDITOR:
        editor_draw();
        break;
    default:
        scene_draw_loading_screen("");
        break;
    }
    if (hud)
        hud_draw_overlay(viewed_slot);
    if (shell_options.record_video && !loop->paused && loop->camera_mode != CAMERA_TITLE)
        video_write_frame();
    draw_status_texts(loop, frame->width, frame->height);
    menu_draw();
    if (menu_screen != s_drawn_screen && debug_level > 0)
        kova_log("Menu screen %d shown\n", menu_screen);
    s_drawn_screen = menu_screen;
    // Taken from the finished frame before it is shown: what a buffer holds after the swap is
    // up to the driver.
    if (loop->screenshot_wanted) {
        loop->screenshot_wanted = 0;
        screenshot_save();
    }
    if (shell_options.gl_finish)
        glFinish();
    return kova_gl_end_frame(main_window);
}

static void feed_engine_sounds(const FrameLoop *loop)
{
    if (!audio_device)
        return;
    float f;
    if (loop->paused || loop->camera_mode == CAMERA_EDITOR)
        f = 0.0f;
    else if (menu_screen < 0)
        f = 1.0f;
    else
        f = loop->own_bike_viewed ? 0.0f : 0.25f;
    float gain = (float)settings.volume.value * 0.1f * f;
    for (int slot = 0; slot < MAX_RIDERS; slot++)
        if (rider_bikes[slot] && engine_sounds[slot].voice)
            engine_sound_update(rider_bikes[slot], &engine_sounds[slot], gain);
    kova_audio_update(audio_device);
}

static void menu_hover(FrameLoop *loop, int before_x, int before_y)
{
    if (!loop->menu_mouse_down) {
        if (capture_binding || (cursor_x == loop->last_cursor_x && cursor_y == loop->last_cursor_y))
            return;
        loop->last_cursor_x = cursor_x;
        loop->last_cursor_y = cursor_y;
        WidgetRect *const *list = menu_screen < MENU_SCREENS ? menu_hit_lists[menu_screen] : nullptr;
        if (!list)
            return;
        int hit = widget_hit_test(list);
        if (hit >= 0)
            menu_selected = hit;
    } else if (cursor_x != before_x || cursor_y != before_y) {
        menu_key(MENU_KEY_DRAG);
    }
}

// With "--warp", a race whose leader has finished starts again with the line-up turned by one.
static void warp_restart(void)
{
    if (standings_count <= 0)
        return;
    int g = standings[0].gates_passed;
    int lap = 0;
    if (g > first_lap_gates)
        lap = normal_lap_gates > 0 ? (g - first_lap_gates) / normal_lap_gates + 1 : 1;
    if (lap < race_finish_lap)
        return;
    race_lineup_rotate(race_lineup, 1);
    race_start(race_lineup, 0, settings.record.index,
               (int)(60.0 * settings.minutes.value / PHYSICS_TICK), (int)settings.laps.value,
               settings.skill.index);
}

static void expire_messages(void)
{
    if (game_clock > message_log.expiry && message_log.shown > 0) {
        message_log.shown--;
        message_log.expiry = game_clock + 5.0;
    }
}

int frame_loop_frame(FrameLoop *loop)
{
    if (quit_requested)
        return 0;
    loop->camera_mode = camera_fit_mode(loop->camera_mode);
    loop->viewed_bike = rider_bikes[viewed_slot];
    loop->own_bike_viewed = rider_kinds[viewed_slot] == SLOT_PLAYER;

    if (!draw_frame(loop))
        return 0;
    feed_engine_sounds(loop);

    double now;
    double dt = frame_time_measure(loop, &now);
    loop->target_time += dt;
    game_clock += dt;
    loop->previous_clock = now;

    int before_x = cursor_x, before_y = cursor_y;
    cursor_x = loop->cursor_axis_x ? kova_axis_read(loop->cursor_axis_x) : 0;
    cursor_y = loop->cursor_axis_y ? kova_axis_read(loop->cursor_axis_y) : 0;
    if (menu_screen >= 0)
        menu_hover(loop, before_x, before_y);
    menu_screen_changed = 0;

    frame_loop_ticks(loop, now);

    if (loop->camera_mode != CAMERA_TITLE) {
        if (shell_options.warp)
            warp_restart();
        terrain_update(terrain);
        expire_messages();
    }
    return 1;
}

void frame_loop_run(FrameLoop *loop)
{
    while (frame_loop_frame(loop)) {
    }
}
