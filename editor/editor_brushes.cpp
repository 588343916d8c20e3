// The terrain brushes.
//
// Every brush measures against the heights of the last undo snapshot (h0), not the ground as it
// stands: a sample moves only when the stroke wants it further from h0 than it already is, so a
// stroke held still applies once, and a moving one leaves the upper (or lower) envelope of its
// applications. The weight is 1 inside the inner radius and falls off smoothly to 0 at the outer.
//
// Smooth and Smudge on a large brush touch every sample of the field at the lowest zoom; both are
// written to stay within a frame there. Smooth takes each disc row from prefix sums of its grid
// row, so a sample costs one lookup per row of the disc. Smudge's direction is the same for the
// whole application, so the triangle and the weights of each point of its line depend only on
// the parity of the sample: they are worked out once into a stencil of weighted samples.
#include "editor/editor_brushes.h"

#include "editor/editor.h"
#include "editor/editor_gradients.h"
#include "editor/editor_panel.h"
#include "editor/editor_undo.h"
#include "world/terrain.h"
#include "world/terrain_shading.h"

#include <math.h>
#include <stdlib.h>
#include <vector>

enum { SMOOTH_RADIUS_MAX = 1024 };

static int32_t clamp_index(int32_t v, int32_t n)
{
    return v < 0 ? 0 : (v > n - 1 ? n - 1 : v);
}

static float clampf(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// The sample box of a brush: samples within reach of r feet of (x, z), clamped to the grid.
struct SampleBox {
    int32_t i0, j0, i1, j1;
};

static SampleBox brush_box(const Terrain *t, float x, float z, float r)
{
    int32_t n = t->samples;
    float s = t->spacing;
    return {clamp_index((int32_t)floorf((x - r) / s), n), clamp_index((int32_t)floorf((z - r) / s), n),
            clamp_index((int32_t)ceilf((x + r) / s), n), clamp_index((int32_t)ceilf((z + r) / s), n)};
}

// Stores a height on the grid, unless the ground is locked; keeps the height range.
static void store_height(Terrain *t, int32_t i, int32_t j, float h)
{
    int32_t n = t->samples;
    if (i < 0 || j < 0 || i >= n || j >= n || t->locked)
        return;
    t->modified = 1;
    if (h > t->max_height)
        t->max_height = h;
    if (h < t->min_height)
        t->min_height = h;
    t->heights[(size_t)j * n + i] = h;
}

static void after_application(Terrain *t, int32_t i0, int32_t j0, int32_t i1, int32_t j1)
{
    editor_undo.dirty = 1;
    editor_state.status = "Update needed!";
    terrain_relight(t, i0, j0, i1, j1);
    t->height_generation++;
}

// Smooth: the mean of the snapshot over a disc of r samples, indices clamped (so samples past
// the edge count the edge sample again).
struct SmoothDisc {
    int32_t r;
    std::vector<int32_t> half; // half-widths, row offset 0 .. r - 1
    int32_t count;             // samples in the disc
    int32_t row0;              // first grid row with prefix sums
    std::vector<double> prefix; // per row: n + 1 running sums
};

static void smooth_prepare(SmoothDisc *d, const Terrain *t, const SampleBox &box, float strength)
{
    int32_t r = (int32_t)clampf(strength, 1, SMOOTH_RADIUS_MAX);
    d->r = r;
    d->half.resize((size_t)r);
    d->count = 0;
    for (int32_t k = 0; k < r; k++) {
        d->half[(size_t)k] = (int32_t)floor(sqrt((double)r * r - (double)k * k));
        d->count += (2 * d->half[(size_t)k] + 1) * (k == 0 ? 1 : 2);
    }
    int32_t n = t->samples;
    d->row0 = clamp_index(box.j0 - r + 1, n);
    int32_t rows = clamp_index(box.j1 + r - 1, n) - d->row0 + 1;
    d->prefix.assign((size_t)rows * (n + 1), 0.0);
    const float *h = editor_undo.work_heights;
    for (int32_t row = 0; row < rows; row++) {
        double *p = &d->prefix[(size_t)row * (n + 1)];
        const float *src = h + (size_t)(d->row0 + row) * n;
        for (int32_t c = 0; c < n; c++)
            p[c + 1] = p[c] + src[c];
    }
}

// Sum of grid row j's snapshot heights over columns a .. b, each column clamped to the grid.
static double smooth_row_sum(const SmoothDisc *d, int32_t n, int32_t j, int32_t a, int32_t b)
{
    const double *p = &d->prefix[(size_t)(j - d->row0) * (n + 1)];
    double sum = 0;
    if (a < 0) {
        int32_t end = b < 0 ? b : -1;
        sum += (double)(end - a + 1) * p[1];
        a = 0;
    }
    if (b > n - 1) {
        int32_t start = a > n - 1 ? a : n;
        sum += (double)(b - start + 1) * (p[n] - p[n - 1]);
        b = n - 1;
    }
    if (a <= b)
        sum += p[b + 1] - p[a];
    return sum;
}

static float smooth_target(const SmoothDisc *d, int32_t n, int32_t i, int32_t j)
{
    double sum = 0;
    if (i >= d->r && i < n - d->r) { // no column of the disc is clamped
        for (int32_t k = 1 - d->r; k <= d->r - 1; k++) {
            int32_t w = d->half[(size_t)abs(k)];
            const double *p = &d->prefix[(size_t)(clamp_index(j + k, n) - d->row0) * (n + 1)];
            sum += p[i + w + 1] - p[i - w];
        }
    } else {
        for (int32_t k = 1 - d->r; k <= d->r - 1; k++) {
            int32_t w = d->half[(size_t)abs(k)];
            sum += smooth_row_sum(d, n, clamp_index(j + k, n), i - w, i + w);
        }
    }
    return (float)(sum / d->count);
}

// Smudge: the mean of the snapshot surface along the line from the sample toward the smudge
// point, one point every half spacing while shorter than Strength spacings. Each point is the
// blend of its triangle's three corners; the corners of all the points, merged, make one stencil
// per parity of i + j. Past the edge the corners clamp to it, which is what the height query
// gives there: on a clamped row or column every triangle blends the same two samples alike.
struct SmudgeTap {
    int32_t di, dj; // from the sample
    double w;       // of the mean
};

struct SmudgeLine {
    int32_t points;                  // along the line; 0 leaves the ground as it is
    std::vector<SmudgeTap> taps[2];  // by the parity of i + j
    int32_t margin;                  // a sample this far inside the grid needs no clamping
};

static void add_tap(std::vector<SmudgeTap> *taps, int32_t di, int32_t dj, double w)
{
    for (SmudgeTap &tap : *taps) {
        if (tap.di == di && tap.dj == dj) {
            tap.w += w;
            return;
        }
    }
    taps->push_back({di, dj, w});
}

static void smudge_prepare(SmudgeLine *line, const Terrain *t, const float u[2], float strength)
{
    float s = t->spacing;
    std::vector<float> steps;
    for (int k = 0;; k++) {
        float step = (float)k * s * 0.5f;
        if (!(step < strength * s))
            break;
        steps.push_back(step);
    }
    line->points = (int32_t)steps.size();
    line->margin = 0;
    // Worked out for a sample of each parity at (base + parity, base), base even and far enough
    // in that the line never leaves a grid of 4 base samples a side: the cell fractions and the
    // diagonals are those of any sample of that parity.
    int32_t base = 2 * ((int32_t)ceilf(strength) + 2);
    for (int parity = 0; parity < 2; parity++) {
        line->taps[parity].clear();
        int32_t i0 = base + parity;
        for (float step : steps) {
            TerrainTriangle tri;
            terrain_grid_triangle((float)i0 + u[0] * step / s, (float)base + u[1] * step / s,
                                  4 * base, &tri);
            const int32_t *corners[3] = {tri.corner, tri.x_neighbour, tri.z_neighbour};
            double w[3] = {1.0 - tri.s - tri.t, tri.s, tri.t};
            for (int c = 0; c < 3; c++) {
                int32_t di = corners[c][0] - i0, dj = corners[c][1] - base;
                add_tap(&line->taps[parity], di, dj, w[c] / (double)line->points);
                line->margin = abs(di) > line->margin ? abs(di) : line->margin;
                line->margin = abs(dj) > line->margin ? abs(dj) : line->margin;
            }
        }
    }
}

static float smudge_target(const SmudgeLine *line, const Terrain *t, int32_t i, int32_t j)
{
    int32_t n = t->samples;
    const float *h = editor_undo.work_heights;
    const std::vector<SmudgeTap> &taps = line->taps[(i + j) & 1];
    double sum = 0;
    if (i >= line->margin && j >= line->margin && i < n - line->margin && j < n - line->margin) {
        const float *at = h + (size_t)j * n + i;
        for (const SmudgeTap &tap : taps)
            sum += tap.w * at[(ptrdiff_t)tap.dj * n + tap.di];
    } else {
        for (const SmudgeTap &tap : taps)
            sum += tap.w * h[(size_t)clamp_index(j + tap.dj, n) * n + clamp_index(i + tap.di, n)];
    }
    return (float)sum;
}

static float weight(float d, float r_in, float r_out)
{
    if (d < r_in)
        return 1;
    float t = (d - r_in) / (r_out - r_in);
    return 2 * t * t * t - 3 * t * t + 1;
}

static int is_gradient_tool(int mode)
{
    return mode >= EDITOR_GRADIENT_LINEAR_PAINT && mode <= EDITOR_GRADIENT_RADIAL_ADD;
}

void editor_brush_apply(float px, float pz)
{
    Terrain *t = editor_state.terrain;
    if (!t || !editor_undo.work_heights)
        return;
    int mode = editor_state.mode;
    float strength = (float)editor_strength.value;
    SmudgeLine line = {};
    if (mode == EDITOR_SMUDGE) {
        float dx = editor_state.smudge_point[0] - px, dz = editor_state.smudge_point[1] - pz;
        float length = sqrtf(dx * dx + dz * dz);
        if (dx * dx + dz * dz < 1)
            return;
        editor_state.smudge_point[0] = px + dx / length;
        editor_state.smudge_point[1] = pz + dz / length;
        float u[2] = {dx / length, dz / length};
        smudge_prepare(&line, t, u, strength);
    }
    float r_out = (float)editor_radius.value * editor_map_scale();
    float r_in = r_out * (float)editor_focus.value;
    SampleBox box = brush_box(t, px, pz, r_out);
    SmoothDisc disc;
    if (mode == EDITOR_SMOOTH)
        smooth_prepare(&disc, t, box, strength);

    int32_t n = t->samples;
    const float *work = editor_undo.work_heights;
    int submode = editor_submode.index;
    for (int32_t j = box.j0; j <= box.j1; j++) {
        for (int32_t i = box.i0; i <= box.i1; i++) {
            float x = (float)i * t->spacing, z = (float)j * t->spacing;
            float d = sqrtf((x - px) * (x - px) + (z - pz) * (z - pz));
            if (d >= r_out)
                continue;
            float w = weight(d, r_in, r_out);
            float h0 = work[(size_t)j * n + i];
            float target;
            switch (mode) {
            case EDITOR_RAISE: target = h0 + strength; break;
            case EDITOR_LOWER: target = h0 - strength; break;
            case EDITOR_SMOOTH: target = smooth_target(&disc, n, i, j); break;
            case EDITOR_SMUDGE:
                if (line.points == 0)
                    continue;
                target = smudge_target(&line, t, i, j);
                break;
            case EDITOR_GRADIENT_LINEAR_PAINT: target = editor_linear_gradient_height(x, z); break;
            case EDITOR_GRADIENT_LINEAR_ADD: target = editor_linear_gradient_height(x, z) + h0; break;
            case EDITOR_GRADIENT_RADIAL_PAINT: target = editor_radial_gradient_height(x, z); break;
            case EDITOR_GRADIENT_RADIAL_ADD: target = editor_radial_gradient_height(x, z) + h0; break;
            default: return;
            }
            float h = h0 + (target - h0) * w;
            float hc = t->heights[(size_t)j * n + i];
            if (!(fabsf(h - h0) > fabsf(hc - h0)))
                continue;
            if (is_gradient_tool(mode)) {
                float step = clampf(strength, 0, 1) * (h - h0);
                h = step >= 0 ? fminf(h, hc + step) : fmaxf(h, hc + step);
            }
            if (submode == SUBMODE_RAISE_ONLY)
                h = fmaxf(h, h0);
            else if (submode == SUBMODE_LOWER_ONLY)
                h = fminf(h, h0);
            store_height(t, i, j, h);
        }
    }
    after_application(t, box.i0, box.j0, box.i1, box.j1);
}

void editor_snap_apply(float px, float pz)
{
    Terrain *t = editor_state.terrain;
    if (!t || !editor_undo.work_heights)
        return;
    float strength = (float)editor_strength.value;
    int g = 0;
    while (t->spacing * exp2f((float)g) < strength && g < t->levels)
        g++;
    int32_t step = (int32_t)1 << g, n = t->samples;
    int32_t i0 = clamp_index(((int32_t)floorf(px / t->spacing)) & ~(step - 1), n);
    int32_t j0 = clamp_index(((int32_t)floorf(pz / t->spacing)) & ~(step - 1), n);
    int32_t i1 = clamp_index(i0 + step, n), j1 = clamp_index(j0 + step, n);
    for (int32_t j = j0; j <= j1; j++)
        for (int32_t i = i0; i <= i1; i++)
            store_height(t, i, j, editor_lod_height_at_grid(t, t->levels - g, i, j));
    after_application(t, i0 - 1, j0 - 1, i1 + 1, j1 + 1);
}

// The stroke's tick count decides whether this tick applies.
static int due(int period)
{
    int c = editor_state.stroke_ticks++;
    return c % period == 0;
}

void editor_brush_tick(void)
{
    if (!due(EDITOR_BRUSH_PERIOD))
        return;
    float p[2];
    editor_cursor_map(p);
    editor_brush_apply(p[0], p[1]);
}

void editor_snap_tick(void)
{
    if (!due(EDITOR_SNAP_PERIOD))
        return;
    float p[2];
    editor_cursor_map(p);
    editor_snap_apply(p[0], p[1]);
}
