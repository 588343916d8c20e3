// Frame time of the ground alone: the sample track's ground textures updated and its mesh drawn
// from three cameras, after the ring slots around each have been composed. Needs a display:
//   LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a build/release/bench/bench_ground [frames] [width height]
#include "bench/bench_window.h"
#include "platform/kova.h"
#include "services/gfx/gl_ext.h"
#include "services/util/render_params.h"
#include "tools/sample_track.h"
#include "world/ground_textures.h"
#include "world/terrain.h"
#include "world/terrain_mesh.h"

#include <GL/gl.h>
#include <chrono>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>

struct Camera {
    const char *what;
    float x, height, z; // height above the ground under the eye
    float yaw, pitch;   // radians; yaw 0 looks along +z, pitch below 0 looks down
};

static const Camera cameras[] = {
    {"rider on the start straight", 300, 6, 130, 1.5707964f, -0.1f},
    {"above a corner, across the field", 120, 40, 120, 0.7853982f, -0.35f},
    {"high over the middle, looking down", 512, 400, 300, 0.0f, -1.0f},
};

static void look(Terrain *t, const Camera &c, int width, int height)
{
    float y = terrain_height(t, c.x, c.z) + c.height;
    float f[3] = {sinf(c.yaw) * cosf(c.pitch), sinf(c.pitch), cosf(c.yaw) * cosf(c.pitch)};
    float side = sqrtf(f[0] * f[0] + f[2] * f[2]);
    float s[3] = {-f[2] / side, 0, f[0] / side};
    float u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
    float m[16] = {s[0], u[0], -f[0], 0, s[1], u[1], -f[1], 0, s[2], u[2], -f[2], 0, 0, 0, 0, 1};
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    float h = 0.5773503f; // tan 30 degrees
    float aspect = (float)width / (float)height;
    glFrustum(-h * aspect, h * aspect, -h, h, 1, 8000);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(m);
    glTranslatef(-c.x, -y, -c.z);
    t->eye[0] = c.x;
    t->eye[1] = y;
    t->eye[2] = c.z;
    for (int k = 0; k < 3; k++)
        t->view_dir[k] = f[k];
}

int main(int argc, char **argv)
{
    int frames = argc > 1 ? atoi(argv[1]) : 300;
    int width = argc > 3 ? atoi(argv[2]) : 800, height = argc > 3 ? atoi(argv[3]) : 600;
    char scratch[] = "/tmp/bench_ground.XXXXXX";
    if (!mkdtemp(scratch)) {
        fprintf(stderr, "cannot make %s\n", scratch);
        return 1;
    }
    // The file layer takes its folders at first use: the track's own, and no user's home.
    setenv("RK_HOME", scratch, 1);
    setenv("XDG_DATA_HOME", (std::string(scratch) + "/home").c_str(), 1);
    if (sample_write_track(scratch) != 1) {
        fprintf(stderr, "cannot write the sample track\n");
        return 1;
    }
    PlatformWindow *window;
    WindowFrame *frame = bench_open_window("Ruttmark ground bench", width, height, &window);
    if (!frame)
        return 1;
    gl_ext_init();
    ground_detail = 0.0025f; // the settings' defaults
    ground_texture_detail = 1;
    ground_texture_size = 128;
    Terrain *t = terrain;
    if (!terrain_load(t, "@rabbithill")) {
        fprintf(stderr, "cannot load the sample track\n");
        return 1;
    }
    printf("%s, %dx%d, %d frames a camera, frame buffer objects %s\n", gl_renderer, width, height,
           frames, t->framebuffer ? "on" : "off");
    for (const Camera &c : cameras) {
        look(t, c, width, height);
        for (int k = 0; k < 100; k++) // every ring slot around the eye composed
            terrain_update_ground_textures(t);
        double total = 0;
        long polygons = 0;
        for (int k = 0; k < frames; k++) {
            kova_gl_end_frame(window);
            while (!(frame = kova_gl_begin_frame(window)))
                kova_sleep(0, 1000);
            auto start = std::chrono::steady_clock::now();
            look(t, c, width, height);
            terrain_update_ground_textures(t);
            look(t, c, width, height);
            glDisable(GL_DEPTH_TEST);
            glClear(GL_COLOR_BUFFER_BIT);
            terrain_draw(t);
            glFinish();
            total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            polygons += t->ground_polygons;
        }
        printf("%-36s %7.2f ms a frame, %6ld ground vertices\n", c.what, 1000 * total / frames,
               polygons / frames);
    }
    terrain_free(t);
    kova_gl_end_frame(window);
    kova_gl_window_close(window);
    std::string remove = std::string("rm -rf '") + scratch + "'";
    return system(remove.c_str()) == 0 ? 0 : 1;
}
