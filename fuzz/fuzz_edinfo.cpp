// The editor's "edinfo" reader over any bytes: every gradient read has finite ends, a type for
// each point, and finite points in strictly increasing distance, and its profile reads safely.
#include "editor/editor.h"
#include "editor/editor_gradients.h"
#include "editor/editor_undo.h"
#include "fuzz/fuzz_stream.h"
#include "world/terrain.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>

static Terrain s_field; // a field of 3 x 3 samples, for the default gradient's place

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Stream *in = fuzz_stream(data, size);
    if (!in)
        return 0;
    static float heights[9];
    static uint8_t shading[27];
    s_field.heights = heights;
    s_field.shading = shading;
    s_field.samples = 3;
    s_field.spacing = 4;
    s_field.extent = 8;
    editor_load_track_state(nullptr, &s_field);
    editor_read_edinfo_stream(in);
    file_close(in);

    const Gradient *all = (const Gradient *)editor_gradients.items;
    for (int32_t i = 0; i < editor_gradients.count; i++) {
        const Gradient &g = all[i];
        if (!isfinite(g.x0) || !isfinite(g.z0) || !isfinite(g.x1) || !isfinite(g.z1) ||
            g.points.count != g.types.count)
            abort();
        const ProfilePoint *p = (const ProfilePoint *)g.points.items;
        const uint8_t *t = (const uint8_t *)g.types.items;
        for (int32_t k = 0; k < g.points.count; k++)
            if (!isfinite(p[k].distance) || !isfinite(p[k].height) || t[k] > SEGMENT_CURVE ||
                (k > 0 && !(p[k].distance > p[k - 1].distance)))
                abort();
        // Huge heights may overflow; only reading past the points would be a fault.
        editor_state.selected_gradient = i;
        for (int32_t k = -1; k <= g.points.count; k++) {
            editor_profile_slope(k);
            editor_profile_curve(k, 0.5f);
        }
        for (int32_t k = 0; k < g.points.count; k++)
            editor_profile_height(p[k].distance + 0.5f);
    }
    editor_free_track_state();
    return 0;
}
