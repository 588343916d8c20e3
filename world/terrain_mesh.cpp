// The ground mesh and its level of detail.
//
// The ground is a quadtree over the height grid: level 0 is the whole field, level M single
// tiles. A node is drawn as a fan around its centre sample through its four corners and those
// of its four edge midpoints whose neighbour across is finer, so two fans that meet always share
// the same vertices along their edge.
//
// Which nodes are split is decided afresh each frame. Every node carries an error, a squared
// distance: the node is split when the eye stands closer than that (horizontally) to its
// centre. The error grows with how far the node's heights stray from its two triangles, scaled
// by the detail setting, and is raised so that (a) a parent's error covers its children's and
// (b) a node's error reaches past the centres of the neighbours that border its children.
// Rule (b) makes the tree balanced: a split node's edge neighbours always lie in split parents,
// so the midpoint a fan takes in always exists on the other side. Besides, the nodes of a whole
// ground block or larger are always split, and so is every node inside the window of the
// ground texture ring of its size; each window is widened where it would end flush with the
// finer one inside it, keeping the balance there too.
//
// The errors come from a pass over every node, finest level first, that can stop after any row
// of samples and go on in the next frame: an edit of the heights costs a thousand samples a
// frame until the new errors are complete, and the finished errors stay in use meanwhile.
//
// Fans go out farther parts first within every node (the scene draws the ground with a depth
// test that always passes). Each fan binds the texture of the finest ready ring slot that holds
// its node, or of the node's ground block, and takes texture coordinates from the corner of
// that slot, once per fan, so a fan on a slot's far edge reaches 1 rather than folding to 0.
#include "world/terrain_mesh.h"

#include "platform/kova.h"
#include "services/util/render_params.h"
#include "world/ground_array.h"
#include "world/terrain.h"
#include "world/terrain_test.h"

#include <GL/gl.h>
#include <math.h>
#include <string.h>

// Fan directions 0..7 as (dx, dz): odd ones are corners, even ones edge midpoints.
static const int32_t fan_directions[8][2] = {
    {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1},
};
// Children 0..3 as offsets from (2u, 2v).
static const int32_t child_offsets[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
// By eye quadrant: the children from the eye's side to the far side, and the fan turn.
static const int32_t child_order[4][4] = {{0, 1, 2, 3}, {1, 3, 0, 2}, {2, 0, 3, 1}, {3, 2, 1, 0}};
static const int32_t quadrant_turn[4] = {0, 6, 2, 4};
// By mask of split children (in child_order): the one fan covering the others.
static const int32_t fan_start[16] = {0, 2, 0, 2, 0, 4, 0, 4, 6, 0, 0, 2, 6, 6, 0, 0};
static const int32_t fan_count[16] = {0, 7, 0, 5, 0, 5, 0, 3, 7, 0, 5, 3, 5, 3, 3, 0};
// The finer nodes that border a node's children from outside, as offsets from (2u, 2v).
static const int32_t border_offsets[8][2] = {
    {0, -1}, {1, -1}, {2, 0}, {2, 1}, {1, 2}, {0, 2}, {-1, 1}, {-1, 0},
};

static const float eye_cell_bound = 524288; // cells; far beyond any field, above -999999
static const int32_t frame_last = 2147483647;

// What one terrain_draw works with; set at its start.
static struct {
    int gl;     // fans go to GL
    int arrays; // through vertex arrays rather than glBegin
    int layered; // every texture a layer of the ground array, bound once
    float layer; // of the bound texture, when layered
    int cull;    // leave out what lies wholly outside one of the view's planes
    float planes[6][4]; // of GL's projection and model view, inside where a x + b y + c z + d >= 0
    int32_t ring_origin[TERRAIN_RINGS][2];
    TextureId bound;
    int32_t bound_ring; // -1: nothing bound yet this frame
} s_frame;

// The fan being emitted.
static float s_fan_xyz[TERRAIN_FAN_VERTICES][3];
static float s_fan_uv[TERRAIN_FAN_VERTICES][2];
static int32_t s_fan_samples[TERRAIN_FAN_VERTICES][2];

// Fans that share a texture go to GL together, as indexed triangles in the order they were
// emitted, so the picture is the one the fans give one by one; a bind or a full batch sends
// them. Cleared at the start of every terrain_draw.
// A full batch is also flushed: a software rasteriser then renders it while the rest of the
// ground is sent, and about half the high view's ground fits one.
enum { BATCH_VERTICES = 4096, BATCH_INDICES = 3 * BATCH_VERTICES };
static struct {
    float xyz[BATCH_VERTICES][3];
    float uv[BATCH_VERTICES][3]; // the third the layer, when layered
    uint32_t index[BATCH_INDICES];
    int32_t vertices, indices;
} s_batch;

// Set by the tests only.
static TerrainFanCapture s_capture;
static void *s_capture_context;
static int s_cull_view = 1;

void terrain_test_cull_view(int on)
{
    s_cull_view = on;
}

void terrain_test_capture_fans(TerrainFanCapture capture, void *context)
{
    s_capture = capture;
    s_capture_context = context;
}

int32_t terrain_node_index(int32_t level, int32_t u, int32_t v)
{
    return (int32_t)((((int64_t)1 << (2 * level)) - 1) / 3) + (v << level) + u;
}

static int32_t node_half(const Terrain *t, int32_t level)
{
    return (t->samples - 1) >> (level + 1);
}

void terrain_ring_origin(const Terrain *t, int ring, const int32_t eye_cell[2], int32_t origin[2])
{
    // A field narrower than four slots keeps its window at 0 rather than below it.
    int32_t slots = ring <= t->levels ? 1 << (t->levels - ring) : 1;
    int32_t last = slots > 4 ? slots - 4 : 0;
    for (int a = 0; a < 2; a++) {
        int32_t o = ((eye_cell[a] - (1 << ring)) >> (ring + 1)) - 1;
        origin[a] = o < 0 ? 0 : o > last ? last : o;
    }
}

void terrain_update_eye_cell(Terrain *t)
{
    for (int a = 0; a < 2; a++) {
        float cell = floorf(t->eye[2 * a] / t->spacing);
        t->eye_cell[a] = (int32_t)fminf(fmaxf(cell, -eye_cell_bound), eye_cell_bound);
    }
}

// One right triangle of a node's square: the sample at its right angle and the directions its
// two legs run in.
struct PassTriangle {
    int32_t x, z, sx, sz;
};

// The square's cut joins (x1, z0) and (x0, z1) when x and z have the same parity, else the other
// two corners, as the full-resolution cells do.
static void node_triangles(int32_t x, int32_t z, int32_t n, PassTriangle out[2])
{
    int32_t x0 = x * n, z0 = z * n, x1 = x0 + n, z1 = z0 + n;
    if (((x ^ z) & 1) == 0) {
        out[0] = {x0, z0, 1, 1};
        out[1] = {x1, z1, -1, -1};
    } else {
        out[0] = {x0, z1, 1, -1};
        out[1] = {x1, z0, -1, 1};
    }
}

// Largest distance of row r of a triangle with legs of n cells from the triangle's plane.
static float row_deviation(const Terrain *t, const PassTriangle *tri, int32_t n, int32_t r)
{
    int32_t p = t->samples;
    const float *h = t->heights;
    float corner = h[(size_t)tri->z * p + tri->x];
    float along_x = (h[(size_t)tri->z * p + tri->x + tri->sx * n] - corner) / (float)n;
    float along_z = (h[(size_t)(tri->z + tri->sz * n) * p + tri->x] - corner) / (float)n;
    const float *row = h + (size_t)(tri->z + tri->sz * r) * p + tri->x;
    float base = corner + along_z * (float)r;
    float worst = 0;
    for (int32_t k = 0; k <= n - r; k++)
        worst = fmaxf(worst, fabsf(row[tri->sx * k] - (base + along_x * (float)k)));
    return worst;
}

// The finished error of a node from its deviation; the finer level is complete in
// lod_error_next.
static float node_error(const Terrain *t, int32_t level, int32_t x, int32_t z, float deviation)
{
    float e = deviation / t->detail + t->extent * 0.70710677f * ldexpf(1.0f, -level);
    float error = e * e;
    if (level == t->levels)
        return error;
    const float *next = t->lod_error_next;
    int32_t side = 2 << level;
    float border = 0;
    for (const int32_t *o : border_offsets) {
        int32_t u = 2 * x + o[0], v = 2 * z + o[1];
        if (u >= 0 && v >= 0 && u < side && v < side)
            border = fmaxf(border, next[terrain_node_index(level + 1, u, v)]);
    }
    float reach = sqrtf(border) + t->extent * ldexpf(1.0f, -(level + 1)) * 3.1622777f * 0.5004883f;
    error = fmaxf(error, reach * reach);
    for (const int32_t *c : child_offsets)
        error = fmaxf(error, next[terrain_node_index(level + 1, 2 * x + c[0], 2 * z + c[1])]);
    return error;
}

// Every call examines at least one row, so even a tiny budget moves the pass on. The budget is
// counted in 64 bits: the last rows of a triangle give a unit back, which must not overflow a
// whole budget of 2^31 - 1.
int terrain_update_lod_errors(Terrain *t, int32_t budget)
{
    TerrainLodPass *pass = &t->lod_pass;
    if (!t->heights || !t->lod_error || !t->lod_error_next)
        return 1;
    if (pass->generation >= 0) {
        if (pass->generation == t->height_generation)
            return 1;
        *pass = TerrainLodPass{0, -t->height_generation, 0, t->levels, 0, 0, 0, 0};
    }
    int64_t left = budget;
    int progressed = 0;
    for (; pass->level >= 0; pass->level--) {
        int32_t level = pass->level, side = 1 << level;
        int32_t n = 2 * node_half(t, level);
        for (; pass->node_z < side; pass->node_z++, pass->node_x = 0) {
            for (; pass->node_x < side; pass->node_x++) {
                PassTriangle tris[2];
                node_triangles(pass->node_x, pass->node_z, n, tris);
                for (; pass->second_triangle < 2; pass->second_triangle++, pass->row = 0) {
                    const PassTriangle *tri = &tris[pass->second_triangle];
                    for (; pass->row <= n; pass->row++) {
                        if (left < 0 && progressed) {
                            pass->budget = (int32_t)(left < INT32_MIN ? INT32_MIN : left);
                            return 0;
                        }
                        if (pass->row == 0)
                            left -= 10;
                        pass->max_deviation =
                            fmaxf(pass->max_deviation, row_deviation(t, tri, n, pass->row));
                        left -= n - pass->row - 1;
                        progressed = 1;
                    }
                }
                t->lod_error_next[terrain_node_index(level, pass->node_x, pass->node_z)] =
                    node_error(t, level, pass->node_x, pass->node_z, pass->max_deviation);
                pass->max_deviation = 0;
                pass->second_triangle = 0;
                pass->row = 0;
            }
        }
        pass->node_z = 0;
    }
    float *done = t->lod_error_next;
    t->lod_error_next = t->lod_error;
    t->lod_error = done;
    *pass = TerrainLodPass{0, -pass->generation, 0, t->levels, 0, 0, 0, 0};
    return 1;
}

// The nodes every frame splits whatever their error: whole ground blocks and larger, and each
// ring's window at the level of its slots.
static void mark_forced_splits(Terrain *t)
{
    int32_t m = t->levels;
    int32_t always = terrain_node_index(m - 5, 0, 0); // levels 0..M-6
    memset(t->split_bits, 0xff, (size_t)(always / 32) * sizeof(uint32_t));
    for (int32_t k = always / 32 * 32; k < always; k++)
        terrain_bit_set(t->split_bits, k);

    int32_t finer_lo[2] = {}, finer_hi[2] = {};
    for (int r = 0; r < m; r++) {
        int32_t level = m - r, side = 1 << level;
        int32_t lo[2], hi[2];
        terrain_ring_origin(t, r, t->eye_cell, lo);
        for (int a = 0; a < 2; a++) {
            hi[a] = lo[a] + 4;
            if (r > 0 && 2 * lo[a] == finer_lo[a])
                lo[a]--;
            if (r > 0 && 2 * hi[a] == finer_hi[a])
                hi[a]++;
            lo[a] = lo[a] < 0 ? 0 : lo[a];
            hi[a] = hi[a] > side ? side : hi[a];
            finer_lo[a] = lo[a];
            finer_hi[a] = hi[a];
        }
        for (int32_t v = lo[1]; v < hi[1]; v++)
            for (int32_t u = lo[0]; u < hi[0]; u++)
                terrain_bit_set(t->split_bits, terrain_node_index(level, u, v));
    }
}

// A node splits when it is forced to or the eye is nearer its centre than its error says.
static void mark_splits(Terrain *t, int32_t level, int32_t u, int32_t v)
{
    int32_t k = terrain_node_index(level, u, v);
    if (!terrain_bit(t->split_bits, k)) {
        float half = (float)node_half(t, level) * t->spacing;
        float dx = (float)(2 * u + 1) * half - t->eye[0];
        float dz = (float)(2 * v + 1) * half - t->eye[2];
        if (!(t->lod_error[k] > dx * dx + dz * dz))
            return;
        terrain_bit_set(t->split_bits, k);
    }
    if (level == t->levels)
        return;
    for (const int32_t *c : child_offsets)
        mark_splits(t, level + 1, 2 * u + c[0], 2 * v + c[1]);
}

// The finest ring whose window holds the node and whose slot for it is ready, else the blocks.
static int node_ring(const Terrain *t, int32_t level, int32_t u, int32_t v)
{
    int32_t span = t->levels - level; // the node is 2^span tiles a side
    int32_t tx = u << span, tz = v << span;
    int first = ground_texture_detail > span ? ground_texture_detail : span;
    for (int r = first; r < TERRAIN_RINGS; r++) {
        int32_t i = (tx >> r) - s_frame.ring_origin[r][0];
        int32_t j = (tz >> r) - s_frame.ring_origin[r][1];
        if (i >= 0 && i < 4 && j >= 0 && j < 4 && t->ring_slot_ready[r][i + 4 * j])
            return r;
    }
    return TERRAIN_BLOCK_RING;
}

int32_t terrain_blocks_side(const Terrain *t)
{
    return 1 << (t->levels - 6);
}

// The ring's slot for the node, or with TERRAIN_BLOCK_RING its block.
static int32_t ground_slot(const Terrain *t, int32_t level, int32_t u, int32_t v, int ring)
{
    int32_t span = t->levels - level;
    int32_t tx = u << span, tz = v << span;
    if (ring < TERRAIN_RINGS) {
        int32_t i = (tx >> ring) - s_frame.ring_origin[ring][0];
        int32_t j = (tz >> ring) - s_frame.ring_origin[ring][1];
        return (i & 3) + 4 * (j & 3);
    }
    return (tz >> 6) * terrain_blocks_side(t) + (tx >> 6);
}

static TextureId ground_texture(const Terrain *t, int ring, int32_t slot)
{
    if (ring < TERRAIN_RINGS)
        return t->ring_textures[ring][slot];
    return t->block_textures ? t->block_textures[slot] : 0;
}

static void batch_flush(void)
{
    if (s_batch.indices > 0) {
        glColor4ub(255, 255, 255, 255);
        glDrawElements(GL_TRIANGLES, s_batch.indices, GL_UNSIGNED_INT, s_batch.index);
    }
    s_batch.vertices = s_batch.indices = 0;
}

static TextureId bind_ground_texture(const Terrain *t, int32_t level, int32_t u, int32_t v,
                                     int ring)
{
    int32_t slot = ground_slot(t, level, u, v, ring);
    TextureId texture = ground_texture(t, ring, slot);
    if (texture == s_frame.bound && ring == s_frame.bound_ring)
        return texture;
    s_frame.bound = texture;
    s_frame.bound_ring = ring;
    if (s_frame.layered) {
        s_frame.layer = (float)ground_array_layer(t, ring, slot);
        return texture;
    }
    if (s_frame.arrays)
        batch_flush();
    if (s_frame.gl) {
        glDisable(GL_BLEND);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    }
    return texture;
}

// An edge midpoint is taken in when the same-level neighbour across is split or there is none.
static int midpoint_shown(const Terrain *t, int32_t level, int32_t u, int32_t v)
{
    int32_t side = 1 << level;
    if (u < 0 || v < 0 || u >= side || v >= side)
        return 1;
    return terrain_bit(t->split_bits, terrain_node_index(level, u, v));
}

static void fan_vertex(const Terrain *t, int n, int32_t x, int32_t z, const int32_t origin[2],
                       int32_t slot)
{
    s_fan_samples[n][0] = x;
    s_fan_samples[n][1] = z;
    s_fan_xyz[n][0] = (float)x * t->spacing;
    s_fan_xyz[n][1] = t->heights[(size_t)z * t->samples + x];
    s_fan_xyz[n][2] = (float)z * t->spacing;
    s_fan_uv[n][0] = (float)(x - origin[0]) / (float)slot;
    s_fan_uv[n][1] = (float)(z - origin[1]) / (float)slot;
}

static void terrain_emit_fan_immediate(int count)
{
    glColor4ub(255, 255, 255, 255);
    glBegin(GL_TRIANGLE_FAN);
    for (int k = 0; k < count; k++) {
        glTexCoord2fv(s_fan_uv[k]);
        glVertex3fv(s_fan_xyz[k]);
    }
    glEnd();
}

// Into the batch: the fan's vertices once, its triangles (centre, k, k + 1) as indices.
static void terrain_emit_fan_arrays(int count)
{
    if (count < 3)
        return;
    if (s_batch.vertices + count > BATCH_VERTICES ||
        s_batch.indices + 3 * (count - 2) > BATCH_INDICES) {
        batch_flush();
        glFlush();
    }
    uint32_t first = (uint32_t)s_batch.vertices;
    memcpy(s_batch.xyz[first], s_fan_xyz, (size_t)count * sizeof s_fan_xyz[0]);
    for (int k = 0; k < count; k++) {
        s_batch.uv[first + k][0] = s_fan_uv[k][0];
        s_batch.uv[first + k][1] = s_fan_uv[k][1];
        s_batch.uv[first + k][2] = s_frame.layer;
    }
    uint32_t *out = s_batch.index + s_batch.indices;
    for (int k = 1; k + 1 < count; k++) {
        *out++ = first;
        *out++ = first + (uint32_t)k;
        *out++ = first + (uint32_t)k + 1;
    }
    s_batch.vertices += count;
    s_batch.indices += 3 * (count - 2);
}

// The view volume's six planes from GL's matrices: row 3 of projection x model view plus or
// minus each other row.
static void take_view_planes(void)
{
    float p[16], m[16], c[16];
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    for (int col = 0; col < 4; col++)
        for (int row = 0; row < 4; row++) {
            float sum = 0;
            for (int k = 0; k < 4; k++)
                sum += p[4 * k + row] * m[4 * col + k];
            c[4 * col + row] = sum;
        }
    for (int n = 0; n < 6; n++) {
        int row = n / 2;
        float sign = n % 2 ? -1.0f : 1.0f;
        for (int col = 0; col < 4; col++)
            s_frame.planes[n][col] = c[4 * col + 3] + sign * c[4 * col + row];
    }
}

// Points wholly outside one plane, with room for the rounding of GL's own transform: none of
// them can give a pixel, nor can any triangle between them.
static int outside_one_plane(const float (*points)[3], int count)
{
    for (const float *q : s_frame.planes) {
        int k = 0;
        for (; k < count; k++) {
            const float *v = points[k];
            float x = q[0] * v[0], y = q[1] * v[1], z = q[2] * v[2];
            float room = 1e-4f * (fabsf(x) + fabsf(y) + fabsf(z) + fabsf(q[3]));
            if (x + y + z + q[3] >= -room)
                break;
        }
        if (k == count)
            return 1;
    }
    return 0;
}

// The node's box, from the lowest to the highest ground of the field.
static int node_outside_view(const Terrain *t, int32_t level, int32_t u, int32_t v)
{
    float size = 2.0f * (float)node_half(t, level) * t->spacing;
    float corners[8][3];
    for (int k = 0; k < 8; k++) {
        corners[k][0] = (float)(u + (k & 1)) * size;
        corners[k][1] = k & 2 ? t->max_height : t->min_height;
        corners[k][2] = (float)(v + (k >> 2)) * size;
    }
    return outside_one_plane(corners, 8);
}

static void emit_fan(Terrain *t, int32_t level, int32_t u, int32_t v, int32_t start,
                     int32_t count, int ring)
{
    int32_t half = node_half(t, level);
    int32_t cx = (2 * u + 1) * half, cz = (2 * v + 1) * half;
    int32_t slot = 2 << ring; // samples a texture of this ring spans
    int32_t origin[2] = {(cx - half) & ~(slot - 1), (cz - half) & ~(slot - 1)};
    int n = 0;
    fan_vertex(t, n++, cx, cz, origin, slot);
    for (int32_t k = 0; k < count; k++) {
        const int32_t *d = fan_directions[(start + k) & 7];
        int corner = d[0] != 0 && d[1] != 0;
        if (!corner && !midpoint_shown(t, level, u + d[0], v + d[1]))
            continue;
        fan_vertex(t, n++, cx + d[0] * half, cz + d[1] * half, origin, slot);
    }
    if (s_frame.cull && outside_one_plane(s_fan_xyz, n))
        return;
    t->ground_polygons += n - 1;
    TextureId texture = bind_ground_texture(t, level, u, v, ring);
    if (s_capture) {
        TerrainFan fan;
        fan.level = level;
        fan.u = u;
        fan.v = v;
        fan.ring = ring;
        fan.texture = texture;
        fan.count = n;
        memcpy(fan.samples, s_fan_samples, sizeof fan.samples);
        memcpy(fan.position, s_fan_xyz, sizeof fan.position);
        memcpy(fan.uv, s_fan_uv, sizeof fan.uv);
        s_capture(&fan, s_capture_context);
    } else if (s_frame.arrays) {
        terrain_emit_fan_arrays(n);
    } else {
        terrain_emit_fan_immediate(n);
    }
}

// Nothing of a node behind the eye is drawn: its corner farthest along the view lies behind.
static int node_behind(const Terrain *t, int32_t level, int32_t u, int32_t v)
{
    const float *dir = t->view_dir, *eye = t->eye;
    float size = 2.0f * (float)node_half(t, level) * t->spacing;
    float x = (float)(dir[0] >= 0 ? u + 1 : u) * size;
    float z = (float)(dir[2] >= 0 ? v + 1 : v) * size;
    float y = dir[1] >= 0 ? t->max_height : t->min_height;
    return (x - eye[0]) * dir[0] + (y - eye[1]) * dir[1] + (z - eye[2]) * dir[2] < 0;
}

static void terrain_draw_node(Terrain *t, int32_t level, int32_t u, int32_t v)
{
    if (node_behind(t, level, u, v) || (s_frame.cull && node_outside_view(t, level, u, v)))
        return;
    int ring = node_ring(t, level, u, v);
    if (level == t->levels) {
        emit_fan(t, level, u, v, 1, 9, ring);
        return;
    }
    int32_t half = node_half(t, level);
    int q = ((2 * u + 1) * half <= t->eye_cell[0] ? 1 : 0) |
            ((2 * v + 1) * half <= t->eye_cell[1] ? 2 : 0);
    const int32_t *order = child_order[q];
    int32_t turn = quadrant_turn[q];
    int mask = 0;
    for (int k = 0; k < 4; k++) {
        const int32_t *c = child_offsets[order[k]];
        if (terrain_bit(t->split_bits, terrain_node_index(level + 1, 2 * u + c[0], 2 * v + c[1])))
            mask |= 1 << k;
    }
    auto child = [&](int k) {
        const int32_t *c = child_offsets[order[k]];
        terrain_draw_node(t, level + 1, 2 * u + c[0], 2 * v + c[1]);
    };
    auto fan = [&](int32_t start, int32_t count) {
        emit_fan(t, level, u, v, (start + turn) & 7, count, ring);
    };
    switch (mask) {
    case 0:
        emit_fan(t, level, u, v, 1, 9, ring);
        return;
    case 15:
        child(3);
        child(2);
        child(1);
        child(0);
        return;
    case 2:
        fan(3, 4);
        child(1);
        fan(0, 4);
        return;
    case 4:
        fan(4, 4);
        child(2);
        fan(7, 4);
        return;
    case 6:
        fan(4, 3);
        child(1);
        child(2);
        fan(0, 3);
        return;
    case 9:
        child(3);
        fan(6, 3);
        fan(2, 3);
        child(0);
        return;
    default:
        if (mask & 8) {
            child(3);
            if (mask & 4)
                child(2);
            if (mask & 2)
                child(1);
            fan(fan_start[mask], fan_count[mask]);
        } else {
            fan(fan_start[mask], fan_count[mask]);
            if (mask & 4)
                child(2);
            if (mask & 2)
                child(1);
        }
        if (mask & 1)
            child(0);
    }
}

// Beyond the field.
//
// Past the edge the ground goes on at the edge samples' heights, as the wheels find it, out to
// beyond_edge: the scene's far plane, so no view from the field ends in emptiness. It is the
// eight cells around the field: four strips that carry the edge's heights straight outward and
// four corner squares at the corner heights. A strip follows exactly the vertices that the
// border fans have on the edge, so it meets the field without a crack, and takes the texture
// of the node whose fan it continues, with the texture coordinates
// of the edge: the clamped edge texels stretch outward like the edge tile does under a wheel.
// The nine cells go far to near (by how many cells lie between a cell and the eye's, across
// and then along), and so do the pieces of a strip, from both ends toward the eye.
static const float beyond_edge = 5000; // ft

// One piece of a strip: the border node and its two edge samples along the edge.
struct EdgePiece {
    int32_t level, u, v;
    int32_t a, b;
};
static EdgePiece s_edge_pieces[2 << TERRAIN_LEVELS_MAX];

// Sides: 0 x = 0, 1 x = last sample, 2 z = 0, 3 z = last sample. For a node drawn as a node
// (the root, or a split child): a leaf's own fan takes in its outer midpoint, so it gives two
// pieces; otherwise each of its two children on the side is drawn by itself when split, and
// else covered by this node's fan, whose vertices there are the child's two corners.
static void collect_edge(const Terrain *t, int side, int32_t level, int32_t u, int32_t v,
                         int32_t *count)
{
    const int32_t room = (int32_t)(sizeof s_edge_pieces / sizeof s_edge_pieces[0]);
    int32_t half = node_half(t, level);
    int32_t start = 2 * (side < 2 ? v : u) * half;
    if (level == t->levels) {
        for (int32_t k = 0; k < 2 && *count < room; k++)
            s_edge_pieces[(*count)++] = {level, u, v, start + k * half, start + (k + 1) * half};
        return;
    }
    for (int32_t c = 0; c < 2; c++) {
        int32_t cu = side < 2 ? 2 * u + (side == 1) : 2 * u + c;
        int32_t cv = side < 2 ? 2 * v + c : 2 * v + (side == 3);
        if (terrain_bit(t->split_bits, terrain_node_index(level + 1, cu, cv)))
            collect_edge(t, side, level + 1, cu, cv, count);
        else if (*count < room)
            s_edge_pieces[(*count)++] = {level, u, v, start + c * half, start + (c + 1) * half};
    }
}

static void emit_vertices(int count)
{
    if (s_frame.arrays)
        terrain_emit_fan_arrays(count);
    else
        terrain_emit_fan_immediate(count);
}

// Vertex n as fan vertex n of node (level, u, v) at sample (x, z), moved outward by (dx, dz).
static void beyond_vertex(const Terrain *t, int n, int32_t level, int32_t u, int32_t v, int ring,
                          int32_t x, int32_t z, float dx, float dz)
{
    int32_t half = node_half(t, level);
    int32_t slot = 2 << ring;
    int32_t origin[2] = {(2 * u * half) & ~(slot - 1), (2 * v * half) & ~(slot - 1)};
    fan_vertex(t, n, x, z, origin, slot);
    s_fan_xyz[n][0] += dx;
    s_fan_xyz[n][2] += dz;
}

// The four vertices as one quad facing up, whatever order they came in.
static void emit_beyond_quad(Terrain *t, int32_t level, int32_t u, int32_t v, int ring)
{
    float ax = s_fan_xyz[1][0] - s_fan_xyz[0][0], az = s_fan_xyz[1][2] - s_fan_xyz[0][2];
    float bx = s_fan_xyz[2][0] - s_fan_xyz[0][0], bz = s_fan_xyz[2][2] - s_fan_xyz[0][2];
    if (az * bx - ax * bz < 0) {
        for (int k = 0; k < 3; k++) {
            float p = s_fan_xyz[1][k];
            s_fan_xyz[1][k] = s_fan_xyz[3][k];
            s_fan_xyz[3][k] = p;
        }
        for (int k = 0; k < 2; k++) {
            float p = s_fan_uv[1][k];
            s_fan_uv[1][k] = s_fan_uv[3][k];
            s_fan_uv[3][k] = p;
        }
    }
    if (s_frame.cull && outside_one_plane(s_fan_xyz, 4))
        return;
    bind_ground_texture(t, level, u, v, ring);
    emit_vertices(4);
}

static void draw_edge_piece(Terrain *t, int side, const EdgePiece *p)
{
    int32_t last = t->samples - 1;
    float out = side == 0 || side == 2 ? -beyond_edge : beyond_edge;
    float dx = side < 2 ? out : 0, dz = side < 2 ? 0 : out;
    int32_t across = side == 0 || side == 2 ? 0 : last;
    int ring = node_ring(t, p->level, p->u, p->v);
    const int32_t along[4] = {p->a, p->a, p->b, p->b};
    for (int n = 0; n < 4; n++) {
        int outward = n == 1 || n == 2;
        int32_t x = side < 2 ? across : along[n], z = side < 2 ? along[n] : across;
        beyond_vertex(t, n, p->level, p->u, p->v, ring, x, z, outward ? dx : 0,
                      outward ? dz : 0);
    }
    emit_beyond_quad(t, p->level, p->u, p->v, ring);
}

static void draw_edge_strip(Terrain *t, int side)
{
    int32_t count = 0;
    collect_edge(t, side, 0, 0, 0, &count);
    float eye = (side < 2 ? t->eye[2] : t->eye[0]) / t->spacing;
    int32_t k = 0;
    while (k < count && !((float)s_edge_pieces[k].b > eye))
        k++;
    for (int32_t i = 0; i < k; i++)
        draw_edge_piece(t, side, &s_edge_pieces[i]);
    for (int32_t i = count - 1; i > k; i--)
        draw_edge_piece(t, side, &s_edge_pieces[i]);
    if (k < count)
        draw_edge_piece(t, side, &s_edge_pieces[k]);
}

// The corner square (cx, cz) 0 or 1 each, with the texture of the fan at the field's corner.
static void draw_corner(Terrain *t, int cx, int cz)
{
    int32_t level = 0, u = 0, v = 0;
    while (level < t->levels) {
        int32_t cu = 2 * u + cx, cv = 2 * v + cz;
        if (!terrain_bit(t->split_bits, terrain_node_index(level + 1, cu, cv)))
            break;
        level++;
        u = cu;
        v = cv;
    }
    int32_t last = t->samples - 1;
    int32_t x = cx ? last : 0, z = cz ? last : 0;
    float dx = cx ? beyond_edge : -beyond_edge, dz = cz ? beyond_edge : -beyond_edge;
    int ring = node_ring(t, level, u, v);
    static const int corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int n = 0; n < 4; n++)
        beyond_vertex(t, n, level, u, v, ring, x, z, corners[n][0] * dx, corners[n][1] * dz);
    emit_beyond_quad(t, level, u, v, ring);
}

static int abs_int(int v)
{
    return v < 0 ? -v : v;
}

// The field and the eight cells around it, far to near.
static void draw_field_and_beyond(Terrain *t)
{
    int ie = t->eye[0] < 0 ? 0 : t->eye[0] > t->extent ? 2 : 1;
    int je = t->eye[2] < 0 ? 0 : t->eye[2] > t->extent ? 2 : 1;
    int cells[9];
    for (int k = 0; k < 9; k++)
        cells[k] = k;
    auto key = [&](int c) { return abs_int(c % 3 - ie) * 4 + abs_int(c / 3 - je); };
    for (int k = 1; k < 9; k++)
        for (int m = k; m > 0 && key(cells[m]) > key(cells[m - 1]); m--) {
            int c = cells[m];
            cells[m] = cells[m - 1];
            cells[m - 1] = c;
        }
    for (int c : cells) {
        int i = c % 3, j = c / 3;
        if (i == 1 && j == 1)
            terrain_draw_node(t, 0, 0, 0);
        else if (i == 1)
            draw_edge_strip(t, j == 0 ? 2 : 3);
        else if (j == 1)
            draw_edge_strip(t, i == 0 ? 0 : 1);
        else
            draw_corner(t, i / 2, j / 2);
    }
}

void terrain_draw(Terrain *t)
{
    if (!t->heights || !t->split_bits || !t->lod_error)
        return;
    s_frame.gl = !s_capture && kova_gl_context_current();
    if (!s_frame.gl && !s_capture)
        return;
    s_frame.arrays = s_frame.gl && !no_vertex_arrays;
    s_frame.layered = s_frame.arrays && ground_array_begin(t);
    s_frame.layer = 0;
    s_frame.cull = s_frame.gl && s_cull_view;
    if (s_frame.cull)
        take_view_planes();
    s_frame.bound = 0;
    s_frame.bound_ring = -1;
    s_batch.vertices = s_batch.indices = 0;
    if (s_frame.arrays) {
        glVertexPointer(3, GL_FLOAT, 0, s_batch.xyz);
        glTexCoordPointer(s_frame.layered ? 3 : 2, GL_FLOAT, sizeof s_batch.uv[0], s_batch.uv);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
    }

    terrain_update_eye_cell(t);
    t->ground_polygons = 0;
    t->view_octant = (t->view_dir[0] >= 0 ? 1 : 0) | (t->view_dir[1] >= 0 ? 2 : 0) |
                     (t->view_dir[2] >= 0 ? 4 : 0);
    for (int r = 0; r < TERRAIN_RINGS; r++)
        terrain_ring_origin(t, r, t->eye_cell, s_frame.ring_origin[r]);

    int32_t nodes = terrain_node_index(t->levels + 1, 0, 0);
    memset(t->split_bits, 0, ((size_t)nodes + 31) / 32 * sizeof(uint32_t));
    mark_forced_splits(t);
    mark_splits(t, 0, 0, 0);
    if (s_capture)
        terrain_draw_node(t, 0, 0, 0);
    else
        draw_field_and_beyond(t);

    if (s_frame.arrays) {
        batch_flush();
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    if (s_frame.layered)
        ground_array_end();
    t->frame = t->frame == frame_last ? 1 : t->frame + 1;
}
