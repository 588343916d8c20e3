// Start-up and shut-down. main brings the subsystems up in a fixed order: the game data, the
// settings (defaults, presets, config file, then the command line over both), the lists built
// from the data, the window and audio, the GL set-up inside the first frame, the bindings and
// the physics world, and the race that a "--track" or a demo starts at once. The shut-down runs
// in full from every exit after the window opened, and frees only what start-up got to make,
// since a window that never gives a frame skips the rest of start-up.
#include "shell/startup.h"

#include "bike/bike.h"
#include "bike/engine_sound.h"
#include "editor/editor.h"
#include "editor/editor_undo.h"
#include "net/net_client.h"
#include "net/udp.h"
#include "platform/kova.h"
#include "race/demo.h"
#include "race/lines.h"
#include "race/race_start.h"
#include "race/series.h"
#include "race/standings.h"
#include "services/files/file_layer.h"
#include "services/gfx/font.h"
#include "services/gfx/gl_ext.h"
#include "services/gfx/shader.h"
#include "services/gfx/texture.h"
#include "services/util/math_util.h"
#include "services/util/memory.h"
#include "services/util/message.h"
#include "services/util/render_params.h"
#include "shell/config.h"
#include "shell/controls.h"
#include "shell/frame_loop.h"
#include "shell/game_lists.h"
#include "shell/hud.h"
#include "shell/loading_screen.h"
#include "shell/menu.h"
#include "shell/net_shell.h"
#include "shell/options.h"
#include "shell/scene.h"
#include "shell/screen_capture.h"
#include "shell/settings.h"
#include "shell/skins.h"
#include "shell/stability.h"
#include "world/physics_threads.h"
#include "world/statues.h"
#include "world/terrain.h"
#include "world/track_loader.h"

#include <GL/gl.h>
#include <initializer_list>
#include <ode/ode.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <thread>

// Filled in finish_startup before any race can start: all gates GATE_EMPTY, then GATE_ROBOT in
// gate 0 unless a demo was named.
int race_lineup[MAX_RIDERS];
int current_video_mode;
int fbo_detected;
int shaders_detected;

// 162 waits of 62500 microseconds give a window about ten seconds to offer its first frame.
static const int FIRST_FRAME_WAITS = 162; // of 1/16 s each
static const int AUDIO_CAPTURE_RATE = 88320;
// 88320 / 690 = 128, so this pair of numbers assumes 128 ticks a second; change one and the other
// must follow.
static const int AUDIO_CAPTURE_FRAMES = 690; // one tick's worth
static const float GROUND_DETAIL_MIN = 0.01f; // keeps a setting of 0 from dividing by zero

static int s_ode_started; // set once dInitODE2 ran; cleared at shut-down

// Most detail settings run opposite to the parameters they feed: a higher setting gives a smaller
// ground_detail, texture_detail or lod_scale. The clamps keep out-of-range settings usable.
void render_params_from_settings(void)
{
    float detail = (float)settings.ground_detail.value;
    ground_detail = 0.125f / (detail > GROUND_DETAIL_MIN ? detail : GROUND_DETAIL_MIN);
    // Truncation follows the subtraction, so a setting of 7.5 gives 2.5 and then 2.
    ground_texture_detail = (int)clampf(10.0f - (float)settings.ground_texture_detail.value, 0, 10);
    // Each step of the choice doubles the size: index 0 is 32, index 3 is 256.
    ground_texture_size = 32 << settings.ground_texture_dim.index;
    float model = (float)settings.model_detail.value;
    // A model detail of 100 gives 0 and 50 gives 1. Below 50 the value is cubed, so a detail of 0
    // gives 2 and then 8; the curve still meets at 1.
    lod_scale = clampf(100.0f - model, 0, 100) * 0.02f;
    if (lod_scale > 1.0f)
        lod_scale = lod_scale * lod_scale * lod_scale;
    // The bias is 50 up to a model detail of 10, falls in a straight line (25 at 20), and is 0
    // from 30 upwards.
    lod_bias = 50.0f - 50.0f * clampf((model - 10.0f) * 0.05f, 0, 1);
    texture_detail = (int)clampf(10.0f - (float)settings.model_texture_detail.value, 0, 10);
    roost_frequency = (int)settings.roost_density.value;
}

void race_lineup_rotate(int lineup[MAX_RIDERS], int places)
{
    // The C remainder keeps the sign of places, so MAX_RIDERS is added and the remainder taken
    // again. With places -1 the shift is MAX_RIDERS - 1, and gate 0's choice goes to the last
    // gate.
    int shift = ((places % MAX_RIDERS) + MAX_RIDERS) % MAX_RIDERS;
    int before[MAX_RIDERS];
    // The copy is needed because writing in place would overwrite choices not yet moved. The size
    // comes from before, since lineup is only a pointer here.
    memcpy(before, lineup, sizeof before);
    for (int i = 0; i < MAX_RIDERS; i++)
        lineup[(i + shift) % MAX_RIDERS] = before[i];
}

static PlatformWindow *open_window(void)
{
    // An index outside the list falls back to entry 0. The setting itself is left alone;
    // current_video_mode holds the entry really used.
    int mode = settings.video_mode.index;
    if (mode < 0 || mode >= settings.video_mode.count)
        mode = 0;
    current_video_mode = mode;
    int depth = shell_options.window_depth;
    // Entry 1 is the windowed mode and takes its size from xres and yres; the other entries are
    // full screen at their listed size.
    if (mode == 1)
        return kova_gl_window_open("Ruttmark", xres, yres, depth, 0, 16, 0, 0);
    return kova_gl_window_open("Ruttmark", video_mode_sizes[mode][0], video_mode_sizes[mode][1],
                               depth | KOVA_WINDOW_FULLSCREEN, 0, 16, 0, 0);
}

static void open_audio(FrameLoop *loop)
{
    // Recording wins over nosound: the readback device is opened even when both options are given.
    if (shell_options.record_audio_name) {
        loop->audio_capture_file = file_open(shell_options.record_audio_name, "wb");
        audio_device = kova_audio_open_readback(main_window, AUDIO_CAPTURE_RATE, AUDIO_CAPTURE_FRAMES);
    } else if (shell_options.nosound) {
        audio_device = nullptr;
    } else {
        audio_device = kova_audio_open(main_window);
    }
}

static int wait_for_first_frame(void)
{
    for (int i = 0; i < FIRST_FRAME_WAITS; i++) {
        // Success leaves the frame begun, and first_frame_setup must end it.
        if (kova_gl_begin_frame(main_window))
            return 1;
        kova_sleep(0, 1000000 / 16);
    }
    return 0;
}

// Inside the first frame: the driver's capabilities masked by the settings, the GL state every
// frame relies on, the fonts and the HUD images. 0 when the frame cannot be ended.
static int first_frame_setup(void)
{
    gl_ext_init();
    kova_log("GL_VENDOR: %s\n", gl_vendor);
    kova_log("GL_RENDERER: %s\n", gl_renderer);
    kova_log("GL_VERSION: %s\n", gl_version);
    kova_log("GL_EXTENSIONS: %s\n", gl_extensions);
    // These copies must precede the masking below. After it the gl_has_ flags mean "in use", no
    // longer "offered by the driver".
    fbo_detected = gl_has_framebuffer_object;
    shaders_detected = gl_has_fragment_shader;
    if (settings.ground_mipmaps.index == 0)
        gl_has_generate_mipmap = 0;
    if (settings.use_fbo.index == 0)
        gl_has_framebuffer_object = 0;
    int shaders = settings.use_shader.index == 1;
    // The programs are built only when the setting asks for them and the driver has fragment
    // shaders. If building fails, both shader flags go to 0, as if shaders had been switched off.
    if (shaders && gl_has_fragment_shader && !shader_init_programs())
        shaders = 0;
    if (!shaders)
        gl_has_fragment_shader = gl_has_vertex_shader = 0;

    // A clear uses the colour set before it, so the blue below takes effect from the next clear
    // on.
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(50.0f / 255.0f, 0.6f, 0.8f, 0.0f);
    glEnable(GL_CULL_FACE);
    // GL's default alignment of 4 expects padded rows: an RGB row 3 pixels wide is 9 bytes but
    // would be read as 12. With 1 the rows are tightly packed.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (flat_shading)
        glShadeModel(GL_FLAT);

    font_init_all();
    tach_texture = tex_load("!@tach.png");
    shifter_texture = tex_load("!@shifter.png");
    pitboard_texture = tex_load("!@pitboard.png");
    title_texture = tex_load("!@title.ppm");
    return kova_gl_end_frame(main_window);
}

// From the bindings to the race that starts at once; the loop is ready to run afterwards.
static void finish_startup(FrameLoop *loop)
{
    loop->cursor_axis_x = kova_axis_open(main_window, "cursor-x");
    loop->cursor_axis_y = kova_axis_open(main_window, "cursor-y");
    controls_open_all(main_window);
    // The loop works from its own copy, so a later change to driving_controls does not reach it by
    // itself.
    memcpy(loop->controls, driving_controls, sizeof loop->controls);
    menu_keys_lookup(main_window);

    for (GrowArray &list : statue_scratch)
        mem_grow_array_create(&list, 4);
    terrain = &terrain_record;

    // ODE must be initialised before the world is created; the flag tells shut_down that dCloseODE
    // is due.
    dInitODE2(0);
    s_ode_started = 1;
    physics_world = dWorldCreate();
    dWorldSetGravity(physics_world, 0, -GRAVITY, 0);
    int threads = physics_threads_attach(physics_world, physics_threads);
    kova_log("World step on %d thread%s\n", threads, threads > 1 ? "s" : "");
    contact_group = dJointGroupCreate(0);

    int demo_named = demo_play_name != nullptr;
    // The demo is opened here to learn its track, then its file is closed again. If opening fails,
    // track_dir keeps its earlier value.
    if (demo_named && demo_open_playback()) {
        track_dir = demo_play_track;
        if (demo_play_file)
            file_close(demo_play_file);
        demo_play_file = nullptr;
    }
    for (int i = 0; i < MAX_RIDERS; i++) {
        rider_bikes[i] = nullptr;
        rider_kinds[i] = SLOT_REMOTE;
        race_lineup[i] = GATE_EMPTY;
    }
    standings_count = 0;
    if (!demo_named)
        race_lineup[0] = GATE_ROBOT;
    demo_play_file = demo_record_file = nullptr;
    demo_play_riders = 0;
    // A non-null track_dir is the request to race at once; without it the lineup is set but
    // nothing starts.
    if (track_dir) {
        track_dir = nullptr;
        race_start(race_lineup, demo_named, 0, 0, 1000, settings.skill.index);
    }
    // The name is kept until race_start has returned.
    demo_play_name = nullptr;
    window_width = xres;
    window_height = yres;
    menu_screen = net_server_name ? MENU_NONE : MENU_MAIN;

    // Read after the race has been started, so the time spent loading does not count as elapsed
    // time in the loop's first step.
    loop->previous_clock = loop->io->now();
    loop->target_time = loop->sim_time = 0;
}

static int shut_down(FrameLoop *loop)
{
    net_disconnect();
    series_record_result();
    // The lines are saved before the table is emptied; -1 means that no skill's lines are loaded.
    if (line_file_names.loaded_skill != -1)
        lines_save(line_file_names.names[line_file_names.loaded_skill]);
    lines_table_empty();

    // The order matters from here: contact joints, bikes, track and threads go before the world,
    // and the world before dCloseODE. Voices are freed while the audio device is still open.
    if (contact_group)
        dJointGroupDestroy(contact_group);
    contact_group = nullptr;
    kova_log("Deallocating bikes\n");
    for (int i = 0; i < MAX_RIDERS; i++) {
        if (engine_sounds[i].voice)
            kova_voice_free(engine_sounds[i].voice);
        engine_sounds[i].voice = nullptr;
        if (rider_bikes[i])
            bike_destroy(rider_bikes[i]);
        rider_bikes[i] = nullptr;
    }
    standings_count = 0;
    kova_log("Finished deallocating bikes\n");

    if (demo_play_file)
        file_close(demo_play_file);
    demo_play_file = nullptr;
    demo_play_riders = 0;
    demo_stop_recording();
    track_unload();
    physics_threads_detach();
    if (physics_world)
        dWorldDestroy(physics_world);
    physics_world = nullptr;
    if (s_ode_started)
        dCloseODE();
    s_ode_started = 0;
    for (GrowArray &list : statue_scratch) {
        free(list.items);
        list = GrowArray{};
    }

    // The loop holds the addresses of the two pointers, so it can clear the fields themselves
    // after closing the axes.
    for (InputAxis **axis : {&loop->cursor_axis_x, &loop->cursor_axis_y}) {
        if (*axis)
            kova_axis_close(*axis);
        *axis = nullptr;
    }
    controls_close_axes();
    if (audio_device)
        kova_audio_close(audio_device);
    audio_device = nullptr;
    if (loop->audio_capture_file)
        file_close(loop->audio_capture_file);
    loop->audio_capture_file = nullptr;
    kova_gl_window_close(main_window);
    main_window = nullptr;

    config_write();
    udp_cleanup();
    return 0;
}

// The shut-down steps that need no window, for a display that went away under the game.
static void shut_down_without_window(void)
{
    // These steps disconnect or save: result, driving lines, demo recording and settings. Physics,
    // audio and GL objects are left as they are.
    net_disconnect();
    series_record_result();
    if (line_file_names.loaded_skill != -1)
        lines_save(line_file_names.names[line_file_names.loaded_skill]);
    demo_stop_recording();
    config_write();
    kova_log("Shut down without the window\n");
}

void shell_set_hooks(void)
{
    loading_screen_hook = loading_screen_show;
    demo_recorded_hook = demo_list_build;
    // The hooks are set to null when the editor is off, so calling this again after editor_enabled
    // changes also removes them.
    editor_load_track_hook = editor_enabled ? editor_load_track_state : nullptr;
    editor_free_track_hook = editor_enabled ? editor_free_track_state : nullptr;
}

// Which folders were searched and how RK_HOME names the data folder, so a player can mend it.
static void report_missing_data(void)
{
    char searched[1024] = "";
    // A null folder ends the list. Once searched is full, used is 1023 and one byte is left, so
    // further folders add nothing and the text stays terminated.
    for (int i = 0; file_search_folder(i); i++) {
        size_t used = strlen(searched);
        snprintf(searched + used, sizeof searched - used, "  %s\n", file_search_folder(i));
    }
    const char *rk_home = getenv("RK_HOME");
    char text[1536];
    // An empty RK_HOME counts as not set. When it is set, the last three strings are the opening
    // words, the value and the closing quote; otherwise the last two are empty.
    snprintf(text, sizeof text,
             "Can't find game data\nNo \"%s\" in:\n%s%s%s%s\n", FILE_CHECK_ARCHIVE, searched,
             rk_home && *rk_home ? "RK_HOME is \"" : "RK_HOME is not set; set it to the data folder",
             rk_home && *rk_home ? rk_home : "", rk_home && *rk_home ? "\"" : "");
    kova_log("%s", text);
    kova_message_box("Problem starting Ruttmark", "%s", text);
}

int shell_main(int argc, char **argv)
{
    FrameLoop *loop = &frame_loop;
    frame_loop_init(loop, &frame_loop_platform_io);
    net_shell_install();

    // Standard output carries raw video frames; on this platform it has no text mode to leave.
    if (!file_check_data_folder()) {
        report_missing_data();
        return 0;
    }
    for (char *line : server_history)
        line[0] = '\0';
    for (char *line : message_log.lines)
        line[0] = '\0';
    // The choice lists are built before config_read because a choice can be set by name only once
    // its list exists.
    menu_list_video_modes();
    // The presets come before config_read, so values read from the file can replace them singly. A
    // stability of 90 gives x = 4.5, hence a roll damping of 75 + 0.5 * 5 = 77.5.
    bike_options_from_stability((int)settings.stability.value);
    menu_list_skin_choices();
    config_read();

    // The program name is skipped; an argc of 0 gives an empty cursor.
    ArgCursor cursor = {argc > 1 ? argc - 1 : 0, argc > 1 ? argv + 1 : argv, 0};
    track_dir = track_long_name = nullptr;
    for (EngineSound &sound : engine_sounds)
        sound.voice = nullptr;
    engine_sound_set_listener(camera_position, camera_orientation, camera_velocity);
    for (DemoRider &rider : demo_riders)
        rider.bike_name = nullptr;
    // Worked out before options_parse, so a value that an option writes directly is not
    // overwritten here.
    render_params_from_settings();
    // hardware_concurrency may return 0 when the number is unknown, and that 0 is passed on.
    physics_threads = physics_threads_default((int)std::thread::hardware_concurrency());
    OptionsResult parsed = options_parse(&cursor);
    if (parsed != OPTIONS_RUN)
        return parsed == OPTIONS_EXIT_OK ? 0 : 1;
    shell_set_hooks();
    // Joining a server drops a track named on the command line, so that name starts no local race.
    if (net_server_name)
        track_dir = nullptr;

    if (!track_list_build()) {
        fprintf(stderr, "No tracks found\n");
        return 1;
    }
    demo_list_build();
    series_load_all();
    menu_fill_series_entries();
    // An unknown track name falls back to the default track. track_dir stays non-null, so the race
    // still starts at once, on the fallback.
    if (!track_choose_default(track_dir) && track_dir) {
        track_choose_default(nullptr);
        int chosen = track_choice.index;
        kova_log("No track \"%s\"; starting \"%s\"\n", track_dir,
                 chosen >= 0 && chosen < track_count ? track_ids[chosen] : "");
    }

    // Set before the window opens, so a display lost at any later point still gets its results and
    // settings saved.
    kova_set_display_lost_hook(shut_down_without_window);
    main_window = open_window();
    // Without a window the run ends here and shut_down is not called, so the config file is not
    // rewritten.
    if (!main_window) {
        const char *why = kova_last_error();
        kova_message_box("Problem starting Ruttmark", "Can't open the game's window: %s",
                         why ? why : "no reason given\n");
        return 1;
    }
    open_audio(loop);
    // The second call needs the frame that the first one began. If either fails, finish_startup is
    // skipped and shut_down meets null pointers, which it tests for.
    if (wait_for_first_frame() && first_frame_setup()) {
        finish_startup(loop);
        frame_loop_run(loop);
    }
    return shut_down(loop);
}
