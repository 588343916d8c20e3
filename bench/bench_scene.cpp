// Frames per second of the whole scene: the sample track after a race start with 40 bikes on the
// gate (the player and 39 robots), drawn from the rider view, the chase camera and a free camera
// over the gate, with the sky, ground, riders, statues, billboards and the lens flare. Needs a
// display (or run scripts/bench.sh):
//   LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a build/release/bench/bench_scene [frames] [width height]
#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "bench/bench_window.h"
#include "platform/kova.h"
#include "race/race_start.h"
#include "services/files/file_test.h"
#include "services/gfx/gl_ext.h"
#include "services/gfx/model.h"
#include "shell/cameras.h"
#include "shell/frame_loop.h"
#include "shell/rider_view.h"
#include "shell/scene.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "tests/bike/dynamics_world.h"
#include "tools/sample_data.h"
#include "world/billboards.h"
#include "world/track_loader.h"

#include <GL/gl.h>
#include <chrono>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

// Measures how fast the full scene draws from three views of a field waiting on the gate. main
// writes sample data, opens the window, starts a race and places the free camera; then each view
// is drawn untimed to warm up and timed over a run of frames. Nothing in the loop ticks the race,
// so the views show the same standing field. These values also index the name table in main and
// bound its loop, so the order of both must match.
enum { VIEW_RIDER, VIEW_CHASE, VIEW_FREE };

// Draws one view into the frame that is already open; the caller ends it. The rider view needs a
// bike in viewed_slot, and the chase view needs frame_loop initialised.
static void draw(int view)
{
    if (view == VIEW_RIDER)
        camera_rider_view(bike_rider_body(rider_bikes[viewed_slot]), viewed_slot);
    else if (view == VIEW_CHASE)
        chase_camera_view(&frame_loop);
    else
        free_camera_view();
}

int main(int argc, char **argv)
{
    int frames = argc > 1 ? atoi(argv[1]) : 200;
    // The size counts only when both numbers are given; a width alone leaves 1024 x 768.
    int width = argc > 3 ? atoi(argv[2]) : 1024, height = argc > 3 ? atoi(argv[3]) : 768;
    DynamicsWorld world;
    if (sample_write_all((world.folder + "/data").c_str()) != 1) {
        fprintf(stderr, "cannot write the sample data\n");
        return 1;
    }
    // Comes after the data is written and before the race start loads it.
    file_layer_reset();
    PlatformWindow *window;
    WindowFrame *frame = bench_open_window("Ruttmark scene bench", width, height, &window);
    if (!frame)
        return 1;
    // Taken from the frame, since the window may not have the size asked for.
    window_width = frame->width;
    window_height = frame->height;
    gl_ext_init();
    render_params_from_settings();
    static const char *ids[1] = {"rabbithill"};
    // One single-entry list serves as both ids and names.
    track_ids = track_names = ids;
    track_count = 1;
    int gates[MAX_RIDERS];
    for (int &g : gates)
        g = GATE_ROBOT;
    gates[0] = GATE_HUMAN;
    if (!race_start(gates, 0, 0, 0, 3, 1)) {
        fprintf(stderr, "cannot start the race\n");
        return 1;
    }
    int bikes = 0;
    for (Bike *b : rider_bikes)
        bikes += b != nullptr;
    frame_loop_init(&frame_loop, &frame_loop_platform_io);
    // The free camera hangs 40, 25 and 20 off the viewed bike in x, y and z. The yaw is taken from
    // the way back, (-40, -20), about -2.03 radians. The bike lies 25 below at 44.7 along the
    // ground, about 0.51 radians down, so a pitch of -0.45 aims slightly above it.
    const dReal *p = dBodyGetPosition(bike_frame_body(rider_bikes[viewed_slot]));
    free_camera_position[0] = (float)p[0] + 40;
    free_camera_position[1] = (float)p[1] + 25;
    free_camera_position[2] = (float)p[2] + 20;
    free_camera_yaw = atan2f(-40, -20);
    free_camera_pitch = -0.45f;

    printf("%s, %dx%d, %d bikes, %d frames a view, shaders %s\n", gl_renderer, window_width,
           window_height, bikes, frames, gl_has_fragment_shader ? "on" : "off");
    static const char *names[] = {"rider view on the gate", "chase camera behind the player",
                                  "free camera over the gate"};
    int status = 0;
    for (int view = VIEW_RIDER; view <= VIEW_FREE; view++) {
        for (int k = 0; k < 100; k++) // every ground ring slot around the eye composed
            draw(view);
        auto start = std::chrono::steady_clock::now();
        long triangles = 0, billboards_drawn = 0;
        for (int k = 0; k < frames; k++) {
            draw(view);
            triangles += frame_triangle_count;
            billboards_drawn += frame_billboard_count;
            kova_gl_end_frame(window);
            // Waiting for the next frame is inside the timed span, so a window that holds frames
            // back lowers the rate. The loop leaves a frame open for the next view's warm-up.
            while (!(frame = kova_gl_begin_frame(window)))
                kova_sleep(0, 1000);
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                             .count();
        // 200 frames in 4 s print as 50.0; the triangle and billboard averages are whole-number
        // divisions and drop the fraction.
        printf("%-32s %7.1f frames a second, %7ld triangles, %4ld billboards a frame\n",
               names[view], frames / seconds, triangles / frames, billboards_drawn / frames);
        // A GL error fails the run, but the remaining views are still measured.
        if (glGetError() != GL_NO_ERROR)
            status = 1;
    }
    // By reference, so each slot is cleared as its bike goes; the bikes go before the track is
    // unloaded.
    for (Bike *&b : rider_bikes) {
        bike_destroy(b);
        b = nullptr;
    }
    track_unload();
    track_dir = nullptr;
    // Ends the frame the last timed loop left open, before the window closes.
    kova_gl_end_frame(window);
    kova_gl_window_close(window);
    return status;
}
