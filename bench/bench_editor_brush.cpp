// Time of one application of the editor's heaviest brushes on the sample track: Smooth and Smudge
// at the largest Radius and Strength the panel offers, at the default zoom and zoomed out until
// the brush covers the whole field. Headless:
//   build/release/bench/bench_editor_brush [applications]
#include "editor/editor.h"
#include "editor/editor_brushes.h"
#include "editor/editor_panel.h"
#include "editor/editor_undo.h"
#include "shell/frame_loop.h"
#include "tools/sample_track.h"
#include "world/terrain.h"
#include "world/terrain_shading.h"

#include <chrono>
#include <stdio.h>
#include <stdlib.h>
#include <string>

// Times single brush applications at the middle of the sample track, for each brush at each zoom,
// and then a relight of the whole field for comparison. main first builds a scratch home and
// track, loads it and sets the editor's global sliders, which the brush code shares. Each
// application is timed by itself and followed by an undo step that the clock leaves out. The
// editor state is set up after the terrain is loaded and released before it is freed.
struct Brush {
    const char *what;
    int mode;
};

static const Brush brushes[] = {
    {"Raise", EDITOR_RAISE},
    {"Smooth", EDITOR_SMOOTH},
    {"Smudge", EDITOR_SMUDGE},
};

static const double zooms[] = {1, -3};

int main(int argc, char **argv)
{
    int applications = argc > 1 ? atoi(argv[1]) : 20;
    // An array, not a pointer to a literal: mkdtemp writes the folder's real name over the X's.
    char scratch[] = "/tmp/bench_editor_brush.XXXXXX";
    if (!mkdtemp(scratch)) {
        fprintf(stderr, "cannot make %s\n", scratch);
        return 1;
    }
    // Both are set before the first file access, because the file layer takes its folders at first
    // use.
    setenv("RK_HOME", scratch, 1);
    setenv("XDG_DATA_HOME", (std::string(scratch) + "/home").c_str(), 1);
    if (sample_write_track(scratch) != 1) {
        fprintf(stderr, "cannot write the sample track\n");
        return 1;
    }
    Terrain *t = terrain;
    if (!terrain_load(t, "@rabbithill")) {
        fprintf(stderr, "cannot load the sample track\n");
        return 1;
    }
    // No window is opened here, so its size is set by hand.
    window_width = 1024;
    window_height = 768;
    editor_load_track_state(nullptr, t);
    editor_radius.value = editor_radius.max;
    editor_strength.value = editor_strength.max;
    editor_focus.value = 0.5;
    printf("%d x %d samples, Radius %.0f px, Strength %.0f, window %d high; a frame at 60 Hz is "
           "16.7 ms\n",
           t->samples, t->samples, editor_radius.value, editor_strength.value, window_height);
    const float x = t->extent / 2, z = t->extent / 2;
    for (double zoom : zooms) {
        editor_zoom.value = zoom;
        // The radius is in screen pixels, so its reach on the ground is worked out again for each
        // zoom: 50 pixels at 2 ft a pixel would reach 100 ft and print as 200 ft across.
        float reach = (float)editor_radius.value * editor_map_scale();
        for (const Brush &b : brushes) {
            editor_select_tool(b.mode);
            double total = 0;
            for (int k = 0; k < applications; k++) {
                // Set again each time, so every application starts with the smudge point at the
                // same offset from the brush.
                editor_state.smudge_point[0] = x + 10;
                editor_state.smudge_point[1] = z + 4;
                auto start = std::chrono::steady_clock::now();
                editor_brush_apply(x, z);
                total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                // Runs after the clock is read, so undoing adds nothing to the total.
                editor_undo_step();
            }
            printf("zoom %4.1f, brush %6.0f ft across: %-7s %8.2f ms an application\n", zoom,
                   2 * reach, b.what, 1000 * total / applications);
        }
    }
    // What every application ends with: the lit colours of its box again, here the whole field.
    double total = 0;
    // The corners are inclusive sample indices, hence samples - 1.
    for (int k = 0; k < applications; k++) {
        auto start = std::chrono::steady_clock::now();
        terrain_relight(t, 0, 0, t->samples - 1, t->samples - 1);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    printf("relighting the whole field alone:            %8.2f ms\n", 1000 * total / applications);
    editor_free_track_state();
    terrain_free(t);
    std::string remove = std::string("rm -rf '") + scratch + "'";
    // The exit status also tells whether the scratch folder could be removed.
    return system(remove.c_str()) == 0 ? 0 : 1;
}
