// Gradients of the loaded track: profiles, their heights on the map, the two tools that place
// and shape them, and the "edinfo" file.
//
// A profile is a list of (distance, height) points in increasing distance; the type kept with a
// point shapes the segment to the next one, straight (Line) or a cubic Hermite (Curve) whose
// slopes at the ends are the chord slopes around them, so curves join smoothly. The linear
// height extrudes the profile across its line; the radial one turns it round the line's start
// on the end's side and extrudes it parallel to the line behind. The profile is drawn and edited
// in map space from the start, a point (distance, height) at (x0 + distance, z0 - height),
// whatever the line's direction.
//
// "edinfo" is text, one record a line, numbers in "%f" form:
//   add_gradient x0 z0 x1 z1
//   add_point type distance height      (type 1 a Curve, anything else a Line)
// each point belonging to the gradient above it. No header, no count.
#include "editor/editor_gradients.h"

#include "editor/editor.h"
#include "editor/editor_panel.h"
#include "services/files/file_layer.h"
#include "services/util/memory.h"
#include "services/util/message.h"
#include "world/terrain.h"
#include "world/track_loader.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

GrowArray editor_gradients; // from track load to unload

enum { EDINFO_LINE_SIZE = 1000 };
static const float COPY_OFFSET = 10;               // ft to the side of the original
static const float THIN_STRAIGHT = 1.0f / 1024;    // a point this near the chord is a Line's
static const float THIN_CURVE = 0.0625f;           // a Curve keeps the points bending it more
static const int32_t FROM_TERRAIN_SAMPLES_MAX = 8; // x the field's samples: any line on the field

void editor_gradients_create(void)
{
    mem_grow_array_create(&editor_gradients, (int32_t)sizeof(Gradient));
}

void editor_gradients_free(void)
{
    Gradient *gradients = (Gradient *)editor_gradients.items;
    for (int32_t i = 0; i < editor_gradients.count; i++) {
        free(gradients[i].points.items);
        free(gradients[i].types.items);
    }
    free(editor_gradients.items);
    editor_gradients.items = nullptr;
    editor_gradients.count = 0;
    editor_gradients.capacity = 0;
}

Gradient *editor_gradient_selected(void)
{
    int i = editor_state.selected_gradient;
    if (i < 0 || i >= editor_gradients.count)
        return nullptr;
    return (Gradient *)editor_gradients.items + i;
}

static ProfilePoint *points_of(const Gradient *g)
{
    return (ProfilePoint *)g->points.items;
}

static uint8_t *types_of(const Gradient *g)
{
    return (uint8_t *)g->types.items;
}

float editor_gradient_length(const Gradient *g)
{
    return hypotf(g->x1 - g->x0, g->z1 - g->z0);
}

static void clear_profile(Gradient *g)
{
    g->points.count = 0;
    g->types.count = 0;
}

static void append_point(Gradient *g, float distance, float height, int type)
{
    ProfilePoint point = {distance, height};
    uint8_t t = (uint8_t)type;
    // A point that cannot be stored takes its type with it, so the two arrays stay in step.
    if (kova_grow_array_append(&g->points, &point) && !kova_grow_array_append(&g->types, &t))
        g->points.count--;
}

static void remove_point(Gradient *g, int k)
{
    ProfilePoint *p = points_of(g);
    uint8_t *t = types_of(g);
    int32_t after = g->points.count - k - 1;
    memmove(p + k, p + k + 1, (size_t)after * sizeof *p);
    memmove(t + k, t + k + 1, (size_t)after);
    g->points.count--;
    g->types.count--;
}

static void insert_point(Gradient *g, int k, float distance, float height, int type)
{
    int32_t count = g->points.count;
    append_point(g, distance, height, type);
    if (g->points.count == count)
        return;
    ProfilePoint *p = points_of(g);
    uint8_t *t = types_of(g);
    memmove(p + k + 1, p + k, (size_t)(count - k) * sizeof *p);
    memmove(t + k + 1, t + k, (size_t)(count - k));
    p[k] = {distance, height};
    t[k] = (uint8_t)type;
}

void editor_flatten_gradient(void)
{
    Gradient *g = editor_gradient_selected();
    if (!g)
        return;
    clear_profile(g);
    append_point(g, 0, 0, SEGMENT_LINE);
    append_point(g, editor_gradient_length(g), 0, SEGMENT_LINE);
    editor_state.selected_point = -1;
}

void editor_new_gradient(void)
{
    if (!editor_state.terrain)
        return;
    float e = editor_state.terrain->extent;
    Gradient g = {e / 2, e / 2, 0.5625f * e, e / 2, {}, {}};
    mem_grow_array_create(&g.points, (int32_t)sizeof(ProfilePoint));
    mem_grow_array_create(&g.types, (int32_t)sizeof(uint8_t));
    int index = editor_gradients.count;
    if (!kova_grow_array_append(&editor_gradients, &g)) {
        free(g.points.items);
        free(g.types.items);
        return;
    }
    editor_state.selected_gradient = index;
    editor_flatten_gradient();
}

void editor_copy_gradient(void)
{
    int source = editor_state.selected_gradient;
    if (!editor_gradient_selected()) {
        editor_state.status = "No gradient selected";
        return;
    }
    editor_new_gradient();
    Gradient *c = editor_gradient_selected();
    if (editor_state.selected_gradient == source || !c)
        return;
    const Gradient *s = (Gradient *)editor_gradients.items + source;
    c->x0 = s->x0;
    c->z0 = s->z0;
    c->x1 = s->x1;
    c->z1 = s->z1;
    // A line of no length has no side: the copy then lies on the original.
    float dx = s->x1 - s->x0, dz = s->z1 - s->z0, l = editor_gradient_length(s);
    if (l > 0) {
        float ox = dz * COPY_OFFSET / l, oz = -dx * COPY_OFFSET / l;
        c->x0 += ox;
        c->x1 += ox;
        c->z0 += oz;
        c->z1 += oz;
    }
    clear_profile(c);
    for (int32_t k = 0; k < s->points.count; k++)
        append_point(c, points_of(s)[k].distance, points_of(s)[k].height, types_of(s)[k]);
}

// The height of point b over the chord from a to c.
static float off_chord(const ProfilePoint *a, const ProfilePoint *b, const ProfilePoint *c)
{
    float span = c->distance - a->distance;
    float along = span != 0 ? (b->distance - a->distance) / span : 0;
    return fabsf(b->height - (a->height + along * (c->height - a->height)));
}

void editor_gradient_from_terrain(void)
{
    Gradient *g = editor_gradient_selected();
    const Terrain *t = editor_state.terrain;
    if (!g || !t)
        return;
    clear_profile(g);
    float l = editor_gradient_length(g), s = t->spacing;
    // Counted in whole steps, so a line of any length ends; past the field the ground is flat.
    double wanted = l > 0 ? ceil((double)l / s) : 0;
    double most = (double)FROM_TERRAIN_SAMPLES_MAX * t->samples;
    int32_t steps = (int32_t)(wanted < most ? wanted : most);
    for (int32_t k = 0; k < steps; k++) {
        float d = (float)k * s;
        if (d >= l)
            break;
        float x = g->x0 + (g->x1 - g->x0) * d / l, z = g->z0 + (g->z1 - g->z0) * d / l;
        append_point(g, d, editor_lod_height_at(t, t->levels, x, z), SEGMENT_LINE);
    }
    append_point(g, l, editor_lod_height_at(t, t->levels, g->x1, g->z1), SEGMENT_LINE);
    uint8_t *types = types_of(g);
    for (int32_t k = 0; k < g->types.count; k++)
        types[k] = SEGMENT_CURVE;

    for (int32_t k = g->points.count - 2; k >= 1; k--) {
        const ProfilePoint *p = points_of(g);
        if (off_chord(&p[k - 1], &p[k], &p[k + 1]) < THIN_STRAIGHT) {
            remove_point(g, k);
            types_of(g)[k - 1] = SEGMENT_LINE;
        }
    }
    for (int32_t k = g->points.count - 2; k >= 1; k--) {
        const ProfilePoint *p = points_of(g);
        const uint8_t *ty = types_of(g);
        if (ty[k - 1] == SEGMENT_CURVE && ty[k] == SEGMENT_CURVE &&
            off_chord(&p[k - 1], &p[k], &p[k + 1]) < THIN_CURVE)
            remove_point(g, k);
    }
    editor_state.selected_point = -1;
}

// The chord slope of segment a; a segment of no span has none.
static float chord_slope(const Gradient *g, int a)
{
    const ProfilePoint *p = points_of(g);
    float span = p[a + 1].distance - p[a].distance;
    return span > 0 ? (p[a + 1].height - p[a].height) / span : 0;
}

static float slope_of(const Gradient *g, int k)
{
    int32_t count = g->points.count;
    if (count < 2) // no segment
        return 0;
    const uint8_t *t = types_of(g);
    if (k < 1)
        return chord_slope(g, 0);
    if (k >= count - 1)
        return chord_slope(g, count - 2);
    if (t[k - 1] != SEGMENT_CURVE)
        return chord_slope(g, k - 1);
    if (t[k] != SEGMENT_CURVE)
        return chord_slope(g, k);
    return (chord_slope(g, k - 1) + chord_slope(g, k)) / 2;
}

float editor_profile_slope(int k)
{
    const Gradient *g = editor_gradient_selected();
    return g ? slope_of(g, k) : 0;
}

static float curve_of(const Gradient *g, int k, float t)
{
    const ProfilePoint *p = points_of(g);
    if (k < 0 || k >= g->points.count)
        return 0;
    if (k == g->points.count - 1)
        return p[k].height;
    float h0 = p[k].height, h1 = p[k + 1].height;
    float span = p[k + 1].distance - p[k].distance;
    float m0 = slope_of(g, k) * span, m1 = slope_of(g, k + 1) * span;
    return h0 + m0 * t + (3 * (h1 - h0) - 2 * m0 - m1) * t * t +
           (m0 + m1 + 2 * (h0 - h1)) * t * t * t;
}

float editor_profile_curve(int k, float t)
{
    const Gradient *g = editor_gradient_selected();
    return g ? curve_of(g, k, t) : 0;
}

float editor_profile_height(float distance)
{
    const Gradient *g = editor_gradient_selected();
    if (!g || g->points.count == 0)
        return 0;
    const ProfilePoint *p = points_of(g);
    int32_t count = g->points.count;
    if (distance < p[0].distance)
        return p[0].height;
    for (int32_t k = 0; k + 1 < count; k++) {
        if (!(p[k].distance <= distance && distance < p[k + 1].distance))
            continue;
        float t = (distance - p[k].distance) / (p[k + 1].distance - p[k].distance);
        if (types_of(g)[k] == SEGMENT_CURVE)
            return curve_of(g, k, t);
        return p[k].height + t * (p[k + 1].height - p[k].height);
    }
    return p[count - 1].height;
}

// The offset of (x, z) from the selected gradient's start and the unit vector along its line
// (zero for a line of no length); 0 when there is no profile to follow.
static int line_frame(float x, float z, float d[2], float u[2])
{
    const Gradient *g = editor_gradient_selected();
    if (!g || g->points.count == 0)
        return 0;
    float l = editor_gradient_length(g);
    u[0] = l > 0 ? (g->x1 - g->x0) / l : 0;
    u[1] = l > 0 ? (g->z1 - g->z0) / l : 0;
    d[0] = x - g->x0;
    d[1] = z - g->z0;
    return 1;
}

float editor_linear_gradient_height(float x, float z)
{
    float d[2], u[2];
    if (!line_frame(x, z, d, u))
        return 0;
    return editor_profile_height(d[0] * u[0] + d[1] * u[1]);
}

float editor_radial_gradient_height(float x, float z)
{
    float d[2], u[2];
    if (!line_frame(x, z, d, u))
        return 0;
    float along = d[0] * u[0] + d[1] * u[1];
    float r = along >= 0 ? hypotf(d[0], d[1]) : hypotf(d[0] - u[0] * along, d[1] - u[1] * along);
    return editor_profile_height(r);
}

static int within(const float p[2], float x, float z, float r)
{
    return hypotf(p[0] - x, p[1] - z) <= r;
}

void editor_gradient_placement_press(void)
{
    const Gradient *g = editor_gradient_selected();
    if (!g)
        return;
    float p[2];
    editor_cursor_map(p);
    float r = editor_pick_radius();
    if (within(p, g->x0, g->z0, r)) {
        editor_state.drag_handle = HANDLE_MOVE;
        return;
    }
    if (within(p, g->x1, g->z1, r)) {
        editor_state.drag_handle = HANDLE_TURN;
        return;
    }
    editor_state.drag_handle = HANDLE_NONE;
    const Gradient *all = (const Gradient *)editor_gradients.items;
    for (int32_t i = 0; i < editor_gradients.count; i++)
        if (within(p, all[i].x0, all[i].z0, r) || within(p, all[i].x1, all[i].z1, r)) {
            editor_state.selected_gradient = i;
            editor_state.selected_point = -1;
        }
}

// At most two points, all at height 0: a flat line follows its ends and is flattened again.
static int is_flat(const Gradient *g)
{
    if (g->points.count > 2)
        return 0;
    for (int32_t k = 0; k < g->points.count; k++)
        if (points_of(g)[k].height != 0)
            return 0;
    return 1;
}

void editor_gradient_placement_drag(void)
{
    Gradient *g = editor_gradient_selected();
    if (!g)
        return;
    float p[2];
    editor_cursor_map(p);
    if (editor_state.drag_handle == HANDLE_MOVE) {
        if (is_flat(g)) {
            g->x0 = p[0];
            g->z0 = p[1];
        } else {
            float dx = p[0] - g->x0, dz = p[1] - g->z0;
            g->x0 += dx;
            g->z0 += dz;
            g->x1 += dx;
            g->z1 += dz;
        }
    } else if (editor_state.drag_handle == HANDLE_TURN) {
        if (is_flat(g)) {
            g->x1 = p[0];
            g->z1 = p[1];
            return;
        }
        float dx = p[0] - g->x0, dz = p[1] - g->z0, d = hypotf(dx, dz);
        if (d == 0) // on the start the line has no direction to turn to
            return;
        float l = points_of(g)[g->points.count - 1].distance;
        g->x1 = g->x0 + dx / d * l;
        g->z1 = g->z0 + dz / d * l;
    }
}

void editor_gradient_placement_release(void)
{
    const Gradient *g = editor_gradient_selected();
    int dragged = editor_state.drag_handle == HANDLE_MOVE || editor_state.drag_handle == HANDLE_TURN;
    if (g && dragged && is_flat(g))
        editor_flatten_gradient();
}

void editor_gradient_edit_click(void)
{
    Gradient *g = editor_gradient_selected();
    if (!g)
        return;
    float p[2];
    editor_cursor_map(p);
    float r = editor_pick_radius();
    const ProfilePoint *pt = points_of(g);
    for (int32_t k = 0; k < g->points.count; k++)
        if (within(p, g->x0 + pt[k].distance, g->z0 - pt[k].height, r)) {
            editor_state.selected_point = k;
            editor_segment_type.index = types_of(g)[k];
            editor_state.drag_handle = HANDLE_MOVE;
            return;
        }
    editor_state.drag_handle = HANDLE_NONE;
    for (int32_t k = 1; k < g->points.count; k++) {
        if (!(g->x0 + pt[k - 1].distance < p[0] && p[0] < g->x0 + pt[k].distance))
            continue;
        int type = types_of(g)[k - 1];
        insert_point(g, k, p[0] - g->x0, g->z0 - p[1], type);
        editor_state.selected_point = k;
        editor_segment_type.index = type;
        editor_state.drag_handle = HANDLE_MOVE;
        return;
    }
}

static float snapped(float v, float grid)
{
    return grid > 0 ? floorf(v / grid + 0.5f) * grid : v;
}

void editor_gradient_edit_drag(void)
{
    Gradient *g = editor_gradient_selected();
    int k = editor_state.selected_point;
    if (!g || editor_state.drag_handle != HANDLE_MOVE || k < 0 || k >= g->points.count)
        return;
    float p[2];
    editor_cursor_map(p);
    float grid = (float)editor_granularity.value;
    float distance = snapped(p[0] - g->x0, grid), height = snapped(g->z0 - p[1], grid);
    ProfilePoint *pt = points_of(g);
    if (k == 0 || k == g->points.count - 1) {
        pt[k].height = height;
    } else if (pt[k - 1].distance < distance && distance < pt[k + 1].distance) {
        pt[k] = {distance, height};
    } else {
        // Dragged onto or past a neighbour: the point goes.
        remove_point(g, k);
        editor_state.drag_handle = HANDLE_NONE;
        editor_state.selected_point = -1;
    }
}

int editor_write_edinfo(void)
{
    if (!track_dir)
        return 0;
    char *path = track_path("edinfo");
    Stream *out = file_open(path, "wb");
    if (!out) {
        msg_print("Can't open 'edinfo'\n");
        free(path);
        return 0;
    }
    int ok = 1;
    const Gradient *all = (const Gradient *)editor_gradients.items;
    for (int32_t i = 0; i < editor_gradients.count; i++) {
        const Gradient *g = &all[i];
        ok = file_printf(out, "add_gradient %f %f %f %f\n", g->x0, g->z0, g->x1, g->z1) > 0 && ok;
        for (int32_t k = 0; k < g->points.count; k++)
            ok = file_printf(out, "add_point %d %f %f\n", types_of(g)[k], points_of(g)[k].distance,
                             points_of(g)[k].height) > 0 &&
                 ok;
    }
    ok = file_close_written(out, ok, path);
    free(path);
    return ok;
}

static int all_finite(const float *v, int n)
{
    for (int i = 0; i < n; i++)
        if (!isfinite(v[i]))
            return 0;
    return 1;
}

// 1 when the line gave a new gradient.
static int read_gradient(const char *args)
{
    float v[4];
    if (file_scan_text(args, "%f %f %f %f", &v[0], &v[1], &v[2], &v[3]) != 4 || !all_finite(v, 4))
        return 0;
    int before = editor_gradients.count;
    editor_new_gradient();
    Gradient *g = editor_gradient_selected();
    if (editor_gradients.count == before || !g)
        return 0;
    clear_profile(g);
    g->x0 = v[0];
    g->z0 = v[1];
    g->x1 = v[2];
    g->z1 = v[3];
    return 1;
}

// A point must lie beyond the one before it: every profile rule counts on the order.
static void read_point(const char *args)
{
    int type;
    float v[2];
    Gradient *g = editor_gradient_selected();
    if (!g || file_scan_text(args, "%d %f %f", &type, &v[0], &v[1]) != 3 || !all_finite(v, 2))
        return;
    if (g->points.count > 0 && !(v[0] > points_of(g)[g->points.count - 1].distance))
        return;
    append_point(g, v[0], v[1], type == 1 ? SEGMENT_CURVE : SEGMENT_LINE);
}

void editor_read_edinfo_stream(Stream *in)
{
    static const char blanks[] = " \t\r\n";
    char line[EDINFO_LINE_SIZE];
    // The points below a gradient line that gave nothing belong to no gradient.
    int taking = 1;
    while (file_gets(in, line, (int)sizeof line)) {
        char *keyword = line + strspn(line, blanks);
        size_t n = strcspn(keyword, blanks);
        const char *args = keyword + n + strspn(keyword + n, blanks);
        if (n == strlen("add_gradient") && strncmp(keyword, "add_gradient", n) == 0)
            taking = read_gradient(args);
        else if (taking && n == strlen("add_point") && strncmp(keyword, "add_point", n) == 0)
            read_point(args);
    }
}

void editor_read_edinfo(void)
{
    if (!track_dir)
        return;
    char *path = track_path("edinfo");
    Stream *in = file_open(path, "rb");
    free(path);
    if (!in)
        return;
    editor_read_edinfo_stream(in);
    file_close(in);
    editor_state.status = "OK";
}
