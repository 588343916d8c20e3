// Placing objects with the editor: the Timing Gate, Billboards, Statues, Decals and Tilemap Edit
// tools. They work on the loaded track's own arrays in place; saving writes them out.
//
// Handles: a click within the pick radius of an object takes its centre (a move) or its rotation
// handle, four marker scales behind it (a turn). Starting-gate statues may be moved and turned
// like any other: the gates file follows their statues when it is saved. They are never deleted,
// as their slots belong to the race.
#include "editor/editor_objects.h"

#include "editor/editor.h"
#include "editor/editor_panel.h"
#include "services/util/rng.h"
#include "world/billboards.h"
#include "world/ground_textures.h"
#include "world/statues.h"
#include "world/terrain.h"
#include "world/terrain_shading.h"
#include "world/timing_gates.h"
#include "world/track_loader.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

static const float STATUE_FACES_VIEWER = 3.25f; // yaw from which a statue has no heading
static const float TURN_RADIUS_MIN = 1;         // ft: a gate turned nearer its centre is kept
// Used both as feet for a move and as radians for a turn: a decal held still is not taken out of
// the grid and put back on each drag tick.
static const float MOVE_EPSILON = 0.001f;
// The horizontal part of a unit normal is the sine of the tilt, so the root, 1/32, means ground
// tilted less than about 1.8 degrees counts as flat.
static const float UPHILL_FLAT = 1.0f / 1024; // squared normal length below which there is no slope
static const float TWO_PI = 6.28318530717958647692f;
static const float PI = 3.14159265358979323846f;

static void cursor(float p[2])
{
    editor_cursor_map(p);
}

// Tied to the pick radius, so a rotation handle, four scales out, sits eight pick radii from its
// centre and the two pick circles of one object do not meet.
static float marker_scale(void)
{
    return editor_pick_radius() * 2;
}

// Compares squares to spare the root. The comparison is strict, so a radius of 0 finds nothing,
// not even an object exactly under the point.
static int within(float x, float z, const float p[2], float r)
{
    float dx = x - p[0], dz = z - p[1];
    return dx * dx + dz * dz < r * r;
}

// The rotation handle of an object at (x, z) heading along yaw.
static void turn_handle(float x, float z, float yaw, float out[2])
{
    // A yaw heads along (sin, cos), so yaw 0 faces +z and the handle lies at (x, z - s). The drags
    // undo this with atan2f(x - px, z - pz), which gives the same yaw back when the cursor is on
    // the handle.
    float s = marker_scale() * 4;
    out[0] = x - s * sinf(yaw);
    out[1] = z - s * cosf(yaw);
}

static Terrain *ground(void)
{
    return editor_state.terrain;
}

static void set_modified(void)
{
    if (ground())
        ground()->modified = 1;
}

// No terrain counts as locked, so code past this check can rely on having one.
static int locked(void)
{
    return !ground() || ground()->locked;
}

// Each gate's centre and handle are tested before the next gate, so where they overlap the lower
// index wins, even with its handle against a later gate's centre.
void editor_gate_press(void)
{
    EditorState *e = &editor_state;
    float p[2], r = editor_pick_radius();
    cursor(p);
    for (int i = 0; i < timing_gate_count; i++) {
        const TimingGate *g = &timing_gates[i];
        if (within(g->centre[0], g->centre[2], p, r)) {
            e->selected_gate = i;
            e->drag_handle = HANDLE_MOVE;
            return;
        }
        // The handle is on the gate's edge, radius along the direction. The direction need not be
        // of unit length, hence the division: (6, 0, 8) with radius 5 puts the handle at the
        // centre plus (3, 4). A direction with no horizontal part has no handle.
        float dx = g->direction[0], dz = g->direction[2];
        float length = sqrtf(dx * dx + dz * dz);
        if (length > 0 && within(g->centre[0] + dx / length * g->radius,
                                 g->centre[2] + dz / length * g->radius, p, r)) {
            e->selected_gate = i;
            e->drag_handle = HANDLE_TURN;
            return;
        }
    }
    e->selected_gate = -1;
    e->drag_handle = HANDLE_NONE;
}

void editor_gate_drag(void)
{
    EditorState *e = &editor_state;
    // After a press that missed, the selection is -1 and the drag ends here.
    if (locked() || e->selected_gate < 0 || e->selected_gate >= timing_gate_count)
        return;
    TimingGate *g = &timing_gates[e->selected_gate];
    float p[2];
    cursor(p);
    if (e->drag_handle == HANDLE_MOVE) {
        g->centre[0] = p[0];
        g->centre[1] = 0;
        g->centre[2] = p[1];
    } else if (e->drag_handle == HANDLE_TURN) {
        float dx = p[0] - g->centre[0], dz = p[1] - g->centre[2];
        float radius = sqrtf(dx * dx + dz * dz);
        // Onto the centre the gate would have no width and no direction.
        if (radius < TURN_RADIUS_MIN)
            return;
        // Stored as the raw offset, not a unit vector: its length equals the radius just set, and
        // the press divides by the length when it looks for the handle.
        g->direction[0] = dx;
        g->direction[1] = 0;
        g->direction[2] = dz;
        g->radius = radius;
    } else {
        return;
    }
    set_modified();
}

// Null for an index outside the array, which callers use as their test for a valid selection. The
// pointer is into the array, so do not keep it across an add or a delete.
static Billboard *billboard_at(int i)
{
    return i >= 0 && i < billboards.count ? &((Billboard *)billboards.items)[i] : nullptr;
}

// From the one after the selection round to it: the first billboard within distance of p, -1.
static int search_billboard(const float p[2], float distance)
{
    int count = billboards.count;
    if (count <= 0)
        return -1;
    // The selection is clamped to a real index first, as it may be -1. With 5 billboards and 3
    // selected the order is 4, 0, 1, 2, 3, so repeated clicks on overlapping billboards step
    // through them instead of sticking to one.
    int start = editor_state.selected_billboard;
    start = start < 0 ? 0 : (start > count - 1 ? count - 1 : start);
    for (int k = 1; k <= count; k++) {
        int i = (start + k) % count;
        const Billboard *b = billboard_at(i);
        if (within(b->x, b->z, p, distance))
            return i;
    }
    return -1;
}

// A copy of pattern at p; its index. It takes the pattern's name as given, so a texture that
// did not load here keeps its reference in the file.
static int copy_billboard(int pattern, const float p[2])
{
    // Taken by value, because adding to the array may move it and leave a pointer to the pattern
    // dangling.
    Billboard s = *billboard_at(pattern);
    int i = billboard_add(p[0], s.height_above_ground, p[1], s.height, s.aspect, s.texture_file);
    Billboard *b = billboard_at(i);
    // Colour is not among the arguments of the add, so it is carried over here; a failed add gives
    // an index with no billboard and is skipped.
    if (b && i != pattern) {
        b->r = s.r;
        b->g = s.g;
        b->b = s.b;
    }
    return i;
}

// A hit only selects, and clearing the placed index keeps the following paint ticks from laying
// copies. A miss puts down a copy of the selected billboard and remembers it, which starts a
// painting stroke.
void editor_billboard_press(void)
{
    EditorState *e = &editor_state;
    float p[2];
    cursor(p);
    int found = search_billboard(p, editor_pick_radius());
    if (found >= 0) {
        editor_billboard_height.value = billboard_at(found)->height_above_ground;
        e->selected_billboard = found;
        e->placed_billboard = -1;
        return;
    }
    if (billboard_at(e->selected_billboard))
        e->placed_billboard = copy_billboard(e->selected_billboard, p);
}

void editor_billboard_paint(void)
{
    EditorState *e = &editor_state;
    const Billboard *last = billboard_at(e->placed_billboard);
    if (!billboard_at(e->selected_billboard) || !last)
        return;
    float p[2];
    cursor(p);
    // The gap grows with the billboard: spacing 2, aspect 0.5 and height 10 give 10 ft. The last
    // copy is tested first, as it is the likeliest to be near; then no other billboard may be
    // within the gap either.
    float d = (float)editor_billboard_spacing.value * last->aspect * last->height;
    if (within(last->x, last->z, p, d) || search_billboard(p, d) >= 0)
        return;
    e->placed_billboard = copy_billboard(e->selected_billboard, p);
}

void editor_delete_billboard(void)
{
    float p[2];
    cursor(p);
    int i = search_billboard(p, editor_pick_radius());
    // Entries below first_track_billboard are not the track's own and stay. The same test turns
    // away a search that found nothing.
    if (i < first_track_billboard || i < 0)
        return;
    Billboard *all = (Billboard *)billboards.items;
    memmove(&all[i], &all[i + 1], (size_t)(billboards.count - i - 1) * sizeof(Billboard));
    billboards.count--;
    // The sort list has two entries for each billboard, so its count must follow the array's.
    billboard_sort_list.count = billboards.count * 2;
}

static Statue *statue_at(int i)
{
    return i >= 0 && i < statues.count ? &((Statue *)statues.items)[i] : nullptr;
}

// Two passes, so a centre anywhere wins over a handle: a statue standing on another's rotation
// handle can still be picked up.
void editor_statue_press(void)
{
    EditorState *e = &editor_state;
    float p[2], r = editor_pick_radius();
    cursor(p);
    for (int i = 0; i < statues.count; i++) {
        if (within(statue_at(i)->x, statue_at(i)->z, p, r)) {
            e->selected_statue = i;
            e->drag_handle = HANDLE_MOVE;
            return;
        }
    }
    for (int i = 0; i < statues.count; i++) {
        const Statue *s = statue_at(i);
        float h[2];
        turn_handle(s->x, s->z, s->yaw, h);
        if (within(h[0], h[1], p, r)) {
            e->selected_statue = i;
            e->drag_handle = HANDLE_TURN;
            return;
        }
    }
    e->selected_statue = -1;
    e->drag_handle = HANDLE_NONE;
}

void editor_statue_drag(void)
{
    EditorState *e = &editor_state;
    Statue *s = statue_at(e->selected_statue);
    if (locked() || !s)
        return;
    float p[2];
    cursor(p);
    if (e->drag_handle == HANDLE_MOVE) {
        s->x = p[0];
        s->y = 0;
        s->z = p[1];
        // The height is worked out again for the new spot, and the grid is rebuilt because x and z
        // changed. A turn leaves both alone and needs no rebuild.
        statue_place_on_terrain(s);
        statue_grid_rebuild();
    } else if (e->drag_handle == HANDLE_TURN) {
        // A statue in this range has no heading to turn. atan2f gives at most pi, below 3.25, so a
        // turn cannot bring a statue into the range by accident.
        if (s->yaw >= STATUE_FACES_VIEWER)
            return;
        float yaw = atan2f(s->x - p[0], s->z - p[1]);
        // A yaw at or below minus a full turn is a marked range that must survive the turn. Taking
        // off two whole turns keeps the heading and lands between -5 pi and -3 pi, still inside
        // it: a new yaw of 1 is stored as about -11.57.
        s->yaw = s->yaw <= -TWO_PI ? yaw - 2 * TWO_PI : yaw;
        statue_place_on_terrain(s);
    } else {
        return;
    }
    set_modified();
}

void editor_delete_statue(void)
{
    if (locked())
        return;
    float p[2], r = editor_pick_radius();
    cursor(p);
    // Starting at first_track_statue leaves the statues before it out of reach, whatever the
    // cursor is on.
    for (int i = first_track_statue; i < statues.count; i++) {
        Statue *s = statue_at(i);
        if (!within(s->x, s->z, p, r))
            continue;
        // The statue owns its shape, so it is freed before the move below overwrites the slot.
        // From then on s refers to the next statue, and the grid must be rebuilt because the later
        // ones have shifted down.
        free(s->shape);
        Statue *all = (Statue *)statues.items;
        memmove(&all[i], &all[i + 1], (size_t)(statues.count - i - 1) * sizeof(Statue));
        statues.count--;
        statue_grid_rebuild();
        set_modified();
        return;
    }
}

void editor_duplicate_statue(void)
{
    const Statue *s = statue_at(editor_state.selected_statue);
    if (locked() || !s)
        return;
    Statue pattern = *s; // statue_add may move the array
    float p[2];
    cursor(p);
    statue_add(p[0], pattern.height_above_ground, p[1], pattern.yaw, pattern.model_file,
               pattern.texture_file, pattern.shape_file);
    statue_grid_rebuild();
    set_modified();
}

static Decal *decal_at(int i)
{
    const Terrain *t = ground();
    return t && t->decals.items && i >= 0 && i < t->decals.count ? &((Decal *)t->decals.items)[i]
                                                                 : nullptr;
}

// The texture the Hide different filter keeps: the selected decal's.
static TextureId filter_texture(void)
{
    const Decal *d = decal_at(editor_state.selected_decal);
    return d ? d->texture : 0;
}

// The filter's texture is taken before an operation that may move the selection.
static int pickable(const Decal *d, TextureId filter)
{
    return editor_hide_different.index == 0 || d->texture == filter;
}

static float decal_spacing(void)
{
    return (float)editor_decal_spacing.value;
}

// The point half a step behind the centre: size 4 at spacing 1 gives 2 ft. The second flow
// orientation joins decals end to end here.
static void decal_tail(const Decal *d, float out[2])
{
    float half = d->size * decal_spacing() / 2;
    out[0] = d->x - d->sin_angle * half;
    out[1] = d->z - d->cos_angle * half;
}

// The sine and cosine are stored beside the angle and read without being recomputed, so an angle
// must be changed through here.
static void set_angle(Decal *d, float angle)
{
    d->angle = angle;
    d->sin_angle = sinf(angle);
    d->cos_angle = cosf(angle);
}

static float random_angle(void)
{
    return (float)rand15() * (1.0f / (float)RAND15_MAX) * TWO_PI - PI;
}

// Centres are tried before handles, and a click on neither places a new decal. Clearing the handle
// then makes the drag go on painting rather than move the decal.
void editor_decal_click(void)
{
    EditorState *e = &editor_state;
    Terrain *t = ground();
    if (!t || !t->decals.items)
        return;
    float p[2], r = editor_pick_radius();
    cursor(p);
    TextureId filter = filter_texture();
    for (int i = 0; i < t->decals.count; i++) {
        const Decal *d = decal_at(i);
        if (pickable(d, filter) && within(d->x, d->z, p, r)) {
            e->selected_decal = i;
            e->drag_handle = HANDLE_MOVE;
            return;
        }
    }
    for (int i = 0; i < t->decals.count; i++) {
        const Decal *d = decal_at(i);
        float h[2];
        turn_handle(d->x, d->z, d->angle, h);
        if (pickable(d, filter) && within(h[0], h[1], p, r)) {
            e->selected_decal = i;
            e->drag_handle = HANDLE_TURN;
            return;
        }
    }
    e->drag_handle = HANDLE_NONE;
    editor_place_decal(0);
}

void editor_decal_drag(void)
{
    EditorState *e = &editor_state;
    Terrain *t = ground();
    Decal *d = decal_at(e->selected_decal);
    if (!d)
        return;
    float p[2];
    cursor(p);
    if (e->drag_handle == HANDLE_MOVE) {
        if (fabsf(p[0] - d->x) < MOVE_EPSILON && fabsf(p[1] - d->z) < MOVE_EPSILON)
            return;
        // Taken out of the grid while it still has its old position and put back with the new one;
        // changing x or z first would leave the grid out of step.
        terrain_decal_grid_remove(t, e->selected_decal);
        d->x = p[0];
        d->z = p[1];
        terrain_decal_grid_add(t, e->selected_decal);
    } else if (e->drag_handle == HANDLE_TURN) {
        float a = atan2f(d->x - p[0], d->z - p[1]);
        if (fabsf(d->angle - a) < MOVE_EPSILON)
            return;
        terrain_decal_grid_remove(t, e->selected_decal);
        set_angle(d, a);
        terrain_decal_grid_add(t, e->selected_decal);
    } else {
        // Painting: placing a decal also selects it, so this distance is measured from the latest
        // one and the stroke lays one decal per step.
        float dd = hypotf(p[0] - d->x, p[1] - d->z);
        if (editor_orientation.index == ORIENT_FLOW2) {
            float q[2];
            decal_tail(d, q);
            // These decals trail from the tail, so the nearer of centre and tail must be a full
            // step away.
            dd = fminf(dd, hypotf(p[0] - q[0], p[1] - q[1]));
        }
        if (dd > decal_spacing() * d->size)
            editor_place_decal(0);
    }
}

// The selected decal is the pattern. With copy set the new one goes one step from it toward the
// cursor, otherwise it goes at the cursor; the orientation then sets the angle and may shift the
// place.
void editor_place_decal(int copy)
{
    EditorState *e = &editor_state;
    Terrain *t = ground();
    const Decal *s = decal_at(e->selected_decal);
    if (!s)
        return;
    Decal n = *s;
    float p[2];
    cursor(p);
    float length = decal_spacing() * s->size;
    if (copy) {
        float dx = p[0] - s->x, dz = p[1] - s->z;
        float distance = sqrtf(dx * dx + dz * dz);
        // With the cursor on the decal there is no way toward it: the next one goes ahead.
        if (distance > 0) {
            dx /= distance;
            dz /= distance;
        } else {
            dx = s->sin_angle;
            dz = s->cos_angle;
        }
        n.x = s->x + dx * length;
        n.z = s->z + dz * length;
    } else {
        n.x = p[0];
        n.z = p[1];
    }
    switch (editor_orientation.index) {
    case ORIENT_COPY: break;
    case ORIENT_RANDOM: set_angle(&n, random_angle()); break;
    // Faces back from the cursor to the previous decal.
    case ORIENT_FLOW: set_angle(&n, atan2f(s->x - p[0], s->z - p[1])); break;
    // Heads from the cursor to the pattern's tail. A copy has its front end on that tail;
    // otherwise its own tail is at the cursor. With the pattern at (0, 0), angle 0, length 4 and
    // the cursor at (0, -10), the tail is (0, -2): a copy is centred at z -4, a placed one at z
    // -8.
    case ORIENT_FLOW2: {
        float q[2];
        decal_tail(s, q);
        set_angle(&n, atan2f(q[0] - p[0], q[1] - p[1]));
        if (copy) {
            n.x = q[0] - n.sin_angle * length / 2;
            n.z = q[1] - n.cos_angle * length / 2;
        } else {
            n.x = p[0] + n.sin_angle * length / 2;
            n.z = p[1] + n.cos_angle * length / 2;
        }
        break;
    }
    case ORIENT_UPHILL: {
        float normal[3];
        terrain_normal(t, n.x, n.z, normal);
        // The flatness limit is meant for a unit normal, so the normal is scaled first. One of no
        // length counts as flat and gets a random angle.
        float norm = sqrtf(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
        float nx = norm > 0 ? normal[0] / norm : 0, nz = norm > 0 ? normal[2] / norm : 0;
        set_angle(&n, nx * nx + nz * nz >= UPHILL_FLAT ? atan2f(nx, nz) : random_angle());
        break;
    }
    default: break;
    }
    if (!kova_grow_array_append(&t->decals, &n))
        return;
    // Selecting the new decal makes it the pattern for the next, so strokes and repeated copies
    // chain on.
    e->selected_decal = t->decals.count - 1;
    terrain_decal_grid_add(t, e->selected_decal);
}

void editor_delete_decals(float radius)
{
    EditorState *e = &editor_state;
    Terrain *t = ground();
    if (!t || !t->decals.items)
        return;
    float p[2];
    cursor(p);
    if (radius == 0)
        radius = editor_pick_radius();
    TextureId keep = filter_texture();
    // The index stays put after a deletion, because the next decal has slid into the slot.
    for (int i = 0; i < t->decals.count;) {
        const Decal *d = decal_at(i);
        if (!pickable(d, keep) || !within(d->x, d->z, p, radius)) {
            i++;
            continue;
        }
        terrain_decal_grid_remove(t, i);
        Decal *all = (Decal *)t->decals.items;
        memmove(&all[i], &all[i + 1], (size_t)(t->decals.count - i - 1) * sizeof(Decal));
        t->decals.count--;
        // Keeps the selection on the same decal as the array closes up: with 5 selected, deleting
        // 3 makes it 4.
        if (e->selected_decal == i)
            e->selected_decal = -1;
        else if (e->selected_decal > i)
            e->selected_decal--;
    }
    // When the selected decal itself went, the last one with its texture takes over, so the filter
    // keeps showing the same kind; failing that the last decal, or 0 when none are left.
    if (e->selected_decal < 0) {
        int last_kept = -1;
        for (int i = 0; i < t->decals.count; i++)
            if (decal_at(i)->texture == keep)
                last_kept = i;
        e->selected_decal = last_kept >= 0 ? last_kept : (t->decals.count > 0 ? t->decals.count - 1 : 0);
    }
    terrain_decal_grid_rebuild(t);
}

// The four corner materials of a tile code, in the order of the corner bits 8, 4, 2, 1.
static void decode_corners(int32_t code, int out[4])
{
    // Bits 16 to 23 hold one material, bits 8 to 15 the other, and a set corner bit picks the
    // second: 0x020503 gives 2, 2, 5, 5.
    int a = (code >> 16) & 0xff, b = (code >> 8) & 0xff;
    for (int k = 0; k < 4; k++)
        out[k] = code & (8 >> k) ? b : a;
}

static int tiles_side(const Terrain *t)
{
    return 1 << t->levels;
}

// Sets the marked corners of one tile to the material and looks for a tile that shows the
// resulting four. When the set has no such combination the map keeps the old tile.
void editor_paint_tile(Terrain *t, int tx, int tz, int material, int corners)
{
    int side = tiles_side(t);
    // A neighbour may lie off the field. Clamping keeps the read inside the map, and the later
    // test of tx against cx and tz against cz stops the write to the edge tile.
    int cx = tx < 0 ? 0 : (tx > side - 1 ? side - 1 : tx);
    int cz = tz < 0 ? 0 : (tz > side - 1 ? side - 1 : tz);
    int tile = t->tile_map[(size_t)cz * side + cx];
    int want[4];
    decode_corners(tile < t->tile_count ? t->tile_codes[tile] : 0, want);
    int changes = 0;
    for (int k = 0; k < 4; k++) {
        if (corners & (8 >> k) && want[k] != material) {
            want[k] = material;
            changes = 1;
        }
    }
    if (!changes)
        return;
    for (int i = 0; i < t->tile_count; i++) {
        int have[4];
        decode_corners(t->tile_codes[i], have);
        // Corners are compared, not codes, as different codes can look alike: 0x030300 and
        // 0x030500 are both material 3 at every corner. The first match is taken.
        if (memcmp(have, want, sizeof want) != 0)
            continue;
        if (tx == cx && tz == cz && !t->locked) {
            t->modified = 1;
            t->tile_map[(size_t)tz * side + tx] = (uint8_t)i;
        }
        return;
    }
}

// A plain material's tile, or one of its variants (tiles with the same code) at random.
static int tile_variant(const Terrain *t, int material)
{
    if (material < 0 || material >= t->tile_count)
        return material;
    int variants = 0;
    for (int i = 0; i < t->tile_count; i++)
        variants += t->tile_codes[i] == t->tile_codes[material];
    if (variants < 2)
        return material;
    // The pick counts down on matching tiles only: a pick of 2 passes two of them and returns the
    // third.
    int pick = rand15() % variants;
    for (int i = 0; i < t->tile_count; i++)
        if (t->tile_codes[i] == t->tile_codes[material] && pick-- == 0)
            return i;
    return material;
}

// The neighbours of a painted tile and their corners that touch it.
static const int s_neighbours[8][3] = {
    {-1, -1, 1}, {0, -1, 3}, {1, -1, 2}, {-1, 0, 5}, {1, 0, 10}, {-1, 1, 4}, {0, 1, 12}, {1, 1, 8},
};

// Tile centres are odd samples: the box keeps one sample inside the far edge.
static int32_t tile_box(float edge, int32_t n)
{
    // Clamped as a float first, because converting a value outside the integer range is undefined.
    // With n 257, an edge of 300 becomes 257 and then 255; an edge of -5 becomes -1 and then 0.
    int32_t k = (int32_t)fmaxf(fminf(edge, (float)n), -1.0f);
    return k < 0 ? 0 : (k > n - 2 ? n - 2 : k);
}

void editor_tile_tick(void)
{
    EditorState *e = &editor_state;
    Terrain *t = ground();
    // Paints on ticks 0, 32, 64 and so on of a stroke, so a held button does not redraw the random
    // variants each tick.
    int c = e->stroke_ticks++;
    if (!t || !t->tile_map || c % 32 != 0)
        return;
    float p[2];
    cursor(p);
    float r = (float)editor_radius.value * editor_map_scale();
    int32_t n = t->samples;
    float s = t->spacing;
    int32_t i0 = tile_box(floorf((p[0] - r) / s), n), i1 = tile_box(ceilf((p[0] + r) / s), n);
    int32_t j0 = tile_box(floorf((p[1] - r) / s), n), j1 = tile_box(ceilf((p[1] + r) / s), n);
    terrain_relight(t, i0, j0, i1, j1);
    int material = (int)editor_tile.value;
    int side = tiles_side(t);
    // Setting the low bit gives the first odd sample at or after the edge, 4 or 5 both giving 5,
    // and steps of 2 then visit tile centres only. Halving gives the tile: sample 5 is tile 2.
    for (int32_t j = j0 | 1; j < j1; j += 2) {
        for (int32_t i = i0 | 1; i < i1; i += 2) {
            float dx = (float)i * s - p[0], dz = (float)j * s - p[1];
            if (dx * dx + dz * dz > r * r)
                continue;
            int tx = i / 2, tz = j / 2;
            int tile = tile_variant(t, material);
            if (tx < side && tz < side && !t->locked) {
                t->modified = 1;
                t->tile_map[(size_t)tz * side + tx] = (uint8_t)tile;
            }
            // The tiles around take the material on the corners they share with this one, so the
            // edges blend. The tile to the right gets mask 10, its corners 8 and 2.
            for (const int *nb : s_neighbours)
                editor_paint_tile(t, tx + nb[0], tz + nb[1], material, nb[2]);
        }
    }
}
