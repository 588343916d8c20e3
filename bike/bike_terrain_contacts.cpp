// The bike against the height field.
//
// Every ground contact is found here, not by the physics library: each wheel is a torus and
// each other part a list of spheres, tested against the two triangles of every grid cell under
// them. The triangles are the terrain's own (the diagonal of cell (i, j) joins (i, j) and
// (i + 1, j + 1) when i and j have the same parity, else the other two corners), with heights
// beyond the edge taken from the edge samples, so a wheel rests exactly on terrain_height.
//
// A wheel's joint stiffens with the cube of its depth, so a tyre that just touches is soft and
// one pressed a tube radius in is hard. Its friction comes from the tile under the contact
// point as a curve over the sliding speed, and a rolling-resistance force over the rolling
// speed is added directly. Normals never point down: a contact found under an overhanging
// triangle pushes sideways, or straight up when it has no sideways part.
//
// Beyond the edge the ground goes on (edge heights, edge tile), so a bike that leaves the field
// rides on. The cell loops divide by the grid spacing and start from the body's position, so a
// position that is not finite, or wildly far out, touches nothing, and a wild radius keeps its
// cell range within a field's width of the grid: a bounded loop that never indexes outside the
// heights.
#include "bike/bike_terrain_contacts.h"

#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "bike/bike_step.h"
#include "bike/contact_geometry.h"
#include "bike/vec3.h"
#include "services/util/math_util.h"
#include "services/util/memory.h"
#include "services/util/sim_constants.h"
#include "world/shape.h"
#include "world/terrain.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

const float MIN_SIDEWAYS_NORMAL2 = 1.0f / 1024; // a downward normal needs this much x, z
const float SLIDING2 = 1.0f / 1024;             // below: the tyre hardly slides
const float SHAPE_KP = 2500, SHAPE_KD = 250;
// Beyond the edge the ground goes on at the edge samples' heights out to this |x| or |z| (ft),
// where a float position still resolves a tyre's depth to a few thousandths of a foot.
const float GROUND_REACH = 100000;
// A sphere or wheel whose lowest point clears the highest corner of its cells by this much (ft)
// meets none of their triangles, rounding or not, so their tests are skipped.
const float GROUND_CLEARANCE = 1.0f / 32;
// And one whose centre lies this much (ft) farther than its reach from a cell, above the planes
// of both its triangles, meets neither of them.
const float GROUND_REACH_MARGIN = 1.0f / 256;
enum { CORNER_HEIGHTS_MAX = 64 }; // the corners of a wheel's or sphere's cells, and more

int contact_culling = 1;

// The first curve point whose key passes u (squares compared when squared), or whose key is 0;
// TERRAIN_CURVE_POINTS when none does.
static int curve_point(const float keys[TERRAIN_CURVE_POINTS], float u, bool squared)
{
    int j = 0;
    while (j < TERRAIN_CURVE_POINTS && keys[j] != 0 &&
           !((squared ? keys[j] * keys[j] : keys[j]) > u))
        j++;
    return j;
}

// Where u lies between the keys of points j - 1 and j, as a fraction in 0..1; -1 when the curve
// takes a single point: j - 1 past the end, or 0 before the first.
static float curve_fraction(const float keys[TERRAIN_CURVE_POINTS], int j, float u, bool squared)
{
    if (j == 0 || j == TERRAIN_CURVE_POINTS || keys[j] == 0)
        return -1;
    float k0 = keys[j - 1], k1 = keys[j];
    if (squared) {
        k0 *= k0;
        k1 *= k1;
    }
    return clampf((u - k0) / (k1 - k0), 0, 1);
}

static float mix(float a, float b, float f)
{
    return a + (b - a) * f;
}

// A tile column or row from a coordinate, clamped to the map (a NaN takes 0).
static int tile_index(float v, const Terrain *t, int n)
{
    float u = v / (2 * t->spacing);
    return u > 0 ? (u < (float)(n - 1) ? (int)u : n - 1) : 0;
}

// Cells from floor((c - r) / spacing) to ceil((c + r) / spacing) - 1; false when there are none,
// when the span is not finite or when c lies farther out than the ground goes on. A span wider
// than three fields (a wild radius) keeps to within a field's width of the grid.
static bool cell_span(const Terrain *t, float c, float r, int32_t *first, int32_t *last)
{
    if (!(fabsf(c) <= GROUND_REACH))
        return false;
    float a = floorf((c - r) / t->spacing), b = ceilf((c + r) / t->spacing) - 1;
    float limit = (float)t->samples;
    if (b - a > 3 * limit) {
        a = fmaxf(a, -limit);
        b = fminf(b, 2 * limit);
    }
    if (!(a <= b) || !(b - a <= 3 * limit))
        return false;
    *first = (int32_t)a;
    *last = (int32_t)b;
    return true;
}

namespace {
// The sample heights of the corners of a few cells, read once for all their tests.
struct CornerHeights {
    int32_t i0, j0, across; // the first corner, and corners a row; across 0: none held
    float h[CORNER_HEIGHTS_MAX];
};
} // namespace

// Holds the corners of cells i0..i1 by j0..j1 when they fit; the highest of them either way.
static float highest_corner(const Terrain *t, int32_t i0, int32_t i1, int32_t j0, int32_t j1,
                            CornerHeights *held = nullptr)
{
    bool hold = held && (int64_t)(i1 - i0 + 2) * (j1 - j0 + 2) <= CORNER_HEIGHTS_MAX;
    if (held) {
        held->i0 = i0;
        held->j0 = j0;
        held->across = hold ? i1 - i0 + 2 : 0;
    }
    float top = -INFINITY;
    int k = 0;
    for (int32_t j = j0; j <= j1 + 1; j++)
        for (int32_t i = i0; i <= i1 + 1; i++) {
            float h = terrain_sample_height(t, i, j);
            if (hold)
                held->h[k++] = h;
            top = h > top ? h : top; // a NaN sample is passed over
        }
    return top;
}

// Whether something whose lowest point is at lowest, over the cells within reach of (x, z), may
// touch their triangles; true for anything not finite, which the tests themselves settle. top
// takes the highest corner of those cells, or NaN where it was not looked for.
static bool may_reach_ground(const Terrain *t, float x, float z, float reach, float lowest,
                             float *top)
{
    int32_t i0, i1, j0, j1;
    *top = NAN;
    if (!contact_culling || !cell_span(t, x, reach, &i0, &i1) || !cell_span(t, z, reach, &j0, &j1))
        return true;
    if (i1 - i0 > t->samples || j1 - j0 > t->samples)
        return true; // a part this wide is left to its spheres

    *top = highest_corner(t, i0, i1, j0, j1);
    return !(lowest > *top + GROUND_CLEARANCE);
}

static void set_triangle(float tri[3][3], Vec3 a, Vec3 b, Vec3 c)
{
    vec3_store(tri[0], a);
    vec3_store(tri[1], b);
    vec3_store(tri[2], c);
}

// The two triangles of cell (i, j), one of the held cells.
static void cell_triangles(const Terrain *t, const CornerHeights *held, int32_t i, int32_t j,
                           float tris[2][3][3])
{
    float h[2][2]; // [di][dj]
    if (held->across) {
        const float *row = &held->h[(j - held->j0) * held->across + (i - held->i0)];
        h[0][0] = row[0];
        h[1][0] = row[1];
        h[0][1] = row[held->across];
        h[1][1] = row[held->across + 1];
    } else {
        for (int di = 0; di < 2; di++)
            for (int dj = 0; dj < 2; dj++)
                h[di][dj] = terrain_sample_height(t, i + di, j + dj);
    }
    float x0 = (float)i * t->spacing, x1 = (float)(i + 1) * t->spacing;
    float z0 = (float)j * t->spacing, z1 = (float)(j + 1) * t->spacing;
    Vec3 c00 = {x0, h[0][0], z0}, c01 = {x0, h[0][1], z1};
    Vec3 c10 = {x1, h[1][0], z0}, c11 = {x1, h[1][1], z1};
    if (((i ^ j) & 1) == 0) {
        set_triangle(tris[0], c00, c01, c11);
        set_triangle(tris[1], c11, c10, c00);
    } else {
        set_triangle(tris[0], c00, c01, c10);
        set_triangle(tris[1], c11, c10, c01);
    }
}

// Whether c lies above the triangle's plane by more than the rounding of the tests.
static bool above_plane(const float tri[3][3], Vec3 c)
{
    Vec3 t0 = vec3(tri[0]);
    Vec3 n = cross(sub(vec3(tri[1]), t0), sub(vec3(tri[2]), t0));
    return dot(sub(c, t0), n) > GROUND_REACH_MARGIN * sqrtf(length2(n));
}

// Whether a squared distance is past reach; any distance is past a reach below 0.
static bool past_reach(float distance2, float reach)
{
    return reach < 0 ? !isnan(distance2) : distance2 > reach * reach;
}

// Whether both triangles of a cell lie farther than reach from c, which is above both their
// planes. A sphere or wheel (reach its radius, or ring and tube) has a contact with a triangle
// only within reach of its centre, unless its centre has gone under the triangle's plane, and
// no deeper than reach less the triangle's distance from the centre.
static bool cell_out_of_reach(const float tris[2][3][3], Vec3 c, float reach)
{
    float gap2 = 0;
    for (int k = 0; k < 3; k++) {
        float lo = INFINITY, hi = -INFINITY;
        for (int m = 0; m < 2; m++)
            for (int corner = 0; corner < 3; corner++) {
                float v = tris[m][corner][k];
                lo = v < lo ? v : lo;
                hi = v > hi ? v : hi;
            }
        float at = k == 0 ? c.x : k == 1 ? c.y : c.z;
        float gap = at < lo ? lo - at : at > hi ? at - hi : 0;
        gap2 += gap * gap;
    }
    if (!past_reach(gap2, reach))
        return false;
    for (int k = 0; k < 2; k++)
        if (!above_plane(tris[k], c))
            return false;
    return true;
}

// The squared distance from p to the nearest point of segment ab.
static float segment_distance2(Vec3 p, Vec3 a, Vec3 b)
{
    Vec3 ab = sub(b, a), ap = sub(p, a);
    float t = dot(ap, ab) / length2(ab);
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return length2(sub(ap, scale(ab, t)));
}

// The squared distance from p to the nearest point of the triangle: to its plane when p stands
// over it, else to the nearest edge. A NaN for a degenerate triangle.
static float triangle_distance2(Vec3 p, const float tri[3][3])
{
    Vec3 t[3] = {vec3(tri[0]), vec3(tri[1]), vec3(tri[2])};
    Vec3 n = cross(sub(t[1], t[0]), sub(t[2], t[0]));
    bool over = true;
    for (int i = 0; i < 3 && over; i++) {
        Vec3 e = sub(t[(i + 1) % 3], t[i]);
        over = dot(sub(p, t[i]), cross(e, n)) <= 0;
    }
    if (over) {
        float h = dot(sub(p, t[0]), n);
        return h * h / length2(n);
    }
    float edges[3];
    for (int i = 0; i < 3; i++)
        edges[i] = segment_distance2(p, t[i], t[(i + 1) % 3]);
    if (isnan(edges[0] + edges[1] + edges[2]))
        return NAN;
    float nearest = edges[0] < edges[1] ? edges[0] : edges[1];
    return nearest < edges[2] ? nearest : edges[2];
}

// Whether one triangle lies farther than reach from c, which is above its plane.
static bool triangle_out_of_reach(const float tri[3][3], Vec3 c, float reach)
{
    return past_reach(triangle_distance2(c, tri), reach) && above_plane(tri, c);
}

// The deepest contact with the triangles of the cells within reach of centre's x and z; an
// earlier triangle wins a tie. The normal is turned so that it never points down, and
// normalised. test (triangle, point, normal, deepest so far) gives the depth of one triangle's
// contact, which needs the triangle within reach of centre or centre under its plane, and is no
// deeper than reach less the triangle's distance from centre above it: nothing tested reaches
// below centre's y less reach either. A depth not past the deepest so far may come back as
// anything not past it, so a triangle that cannot pass it is not tested at all.
//
// With first, the triangle under that point is tested before the others: a wheel's deepest
// contact is nearly always there, and its depth lets the test pass over the triangles that
// cannot beat it. Any triangle as deep is still tested, so the earliest of them wins as before.
template <class Test>
static int deepest_ground_contact(const Terrain *t, Vec3 centre, float reach, const Test &test,
                                  float point[3], float normal[3], float *depth,
                                  const Vec3 *first = nullptr)
{
    int32_t i0, i1, j0, j1;
    if (!cell_span(t, centre.x, reach, &i0, &i1) || !cell_span(t, centre.z, reach, &j0, &j1))
        return 0;
    CornerHeights held;
    float top = highest_corner(t, i0, i1, j0, j1, &held);
    if (contact_culling && centre.y - reach > top + GROUND_CLEARANCE)
        return 0;
    // Far more than the rounding of the tests' distances, at any coordinate the ground reaches.
    float margin = GROUND_REACH_MARGIN +
                   (fabsf(centre.x) + fabsf(centre.y) + fabsf(centre.z)) * (1.0f / 65536);
    // The first triangle's cell and half, and its result; passed is the depth it gives.
    int32_t first_i = INT32_MIN, first_j = 0, first_half = 0;
    float first_depth = 0, first_point[3] = {}, first_normal[3] = {}, passed = 0;
    if (contact_culling && first && isfinite(first->x) && isfinite(first->z)) {
        float u = first->x / t->spacing, v = first->z / t->spacing;
        float fi = floorf(u), fj = floorf(v);
        if (fi >= (float)i0 && fi <= (float)i1 && fj >= (float)j0 && fj <= (float)j1) {
            first_i = (int32_t)fi;
            first_j = (int32_t)fj;
            float s = u - fi, r = v - fj;
            // As cell_triangles splits the cell.
            first_half = ((first_i ^ first_j) & 1) == 0 ? s > r : s + r > 1;
            float tris[2][3][3];
            cell_triangles(t, &held, first_i, first_j, tris);
            // Only a triangle the loop below tests may set the depth to pass.
            if (!cell_out_of_reach(tris, centre, reach + margin) &&
                !triangle_out_of_reach(tris[first_half], centre, reach + margin)) {
                first_depth = test(tris[first_half], first_point, first_normal, 0.0f);
                passed = first_depth > 0 ? first_depth : 0;
            } else {
                first_i = INT32_MIN;
            }
        }
    }
    float best = 0, best_point[3] = {}, best_normal[3] = {};
    for (int32_t j = j0; j <= j1; j++) {
        for (int32_t i = i0; i <= i1; i++) {
            float tris[2][3][3];
            cell_triangles(t, &held, i, j, tris);
            float beat = best > passed ? best : passed;
            if (contact_culling && cell_out_of_reach(tris, centre, reach + margin - beat))
                continue;
            for (int half = 0; half < 2; half++) {
                const auto &tri = tris[half];
                beat = best > passed ? best : passed;
                if (contact_culling && triangle_out_of_reach(tri, centre, reach + margin - beat))
                    continue;
                float p[3], n[3], d;
                if (i == first_i && j == first_j && half == first_half) {
                    d = first_depth;
                    memcpy(p, first_point, sizeof p);
                    memcpy(n, first_normal, sizeof n);
                } else {
                    d = test(tri, p, n, beat);
                }
                if (d > best) {
                    best = d;
                    memcpy(best_point, p, sizeof p);
                    memcpy(best_normal, n, sizeof n);
                }
            }
        }
    }
    if (!(best > 0))
        return 0;
    Vec3 n = vec3(best_normal);
    if (n.y < 0) {
        n = n.x * n.x + n.z * n.z >= MIN_SIDEWAYS_NORMAL2 ? Vec3{n.x, 0, n.z} : Vec3{0, 1, 0};
    }
    n = scale(n, 1 / sqrtf(length2(n)));
    memcpy(point, best_point, sizeof best_point);
    vec3_store(normal, n);
    *depth = best;
    return 1;
}

static bool has_ground(const Terrain *t)
{
    return t && t->heights;
}

float bike_terrain_height(const Terrain *t, float x, float z)
{
    if (!has_ground(t))
        return 0;
    return terrain_height(t, isnan(x) ? 0 : x, isnan(z) ? 0 : z);
}

void contact_soft(dContact *contact, float kp, float kd)
{
    double hkp = PHYSICS_TICK * kp;
    contact->surface.mode = dContactSoftERP | dContactSoftCFM;
    contact->surface.mu = 0;
    contact->surface.soft_erp = hkp / (hkp + kd);
    contact->surface.soft_cfm = 1 / (hkp + kd);
}

static int32_t s_contact_joints, s_contact_rows; // since the last contact_counts

void contact_counts(int32_t *joints, int32_t *rows)
{
    *joints = s_contact_joints;
    *rows = s_contact_rows;
    s_contact_joints = s_contact_rows = 0;
}

static thread_local ContactLog *t_contact_log;

static void make_contact(const dContact *contact, dBodyID body1, dBodyID body2,
                         dJointFeedback *feedback)
{
    s_contact_joints++;
    s_contact_rows += contact->surface.mu > 0 ? 3 : 1;
    dJointID joint = dJointCreateContact(physics_world, contact_group, contact);
    dJointAttach(joint, body1, body2);
    if (feedback)
        dJointSetFeedback(joint, feedback);
}

void contact_add(const dContact *contact, dBodyID body1, dBodyID body2, dJointFeedback *feedback)
{
    ContactLog *log = t_contact_log;
    if (!log) {
        make_contact(contact, body1, body2, feedback);
        return;
    }
    if (!log->contacts.items)
        mem_grow_array_create(&log->contacts, (int32_t)sizeof(LoggedContact));
    LoggedContact logged = {*contact, body1, body2, feedback};
    if (!kova_grow_array_append(&log->contacts, &logged))
        mem_stop();
}

void contact_log_use(ContactLog *log)
{
    t_contact_log = log;
}

void contact_log_make(ContactLog *log)
{
    const LoggedContact *logged = (const LoggedContact *)log->contacts.items;
    for (int32_t i = 0; i < log->contacts.count; i++)
        make_contact(&logged[i].contact, logged[i].body1, logged[i].body2, logged[i].feedback);
    log->contacts.count = 0;
}

int contact_tile_at(const Terrain *t, const float point[3])
{
    int n = 1 << t->levels;
    return t->tile_map[tile_index(point[2], t, n) * n + tile_index(point[0], t, n)];
}

float contact_tile_friction(const Terrain *t, int tile, float speed2)
{
    const float *keys = t->tile_friction_key[tile], *f = t->tile_friction[tile];
    int j = curve_point(keys, speed2, true);
    float fraction = curve_fraction(keys, j, speed2, true);
    if (fraction < 0)
        return f[j == 0 ? 0 : j - 1];
    return mix(f[j - 1], f[j], fraction);
}

void contact_tile_roll(const Terrain *t, int tile, float speed, float out[2])
{
    const float *keys = t->tile_roll_key[tile];
    const float(*roll)[2] = t->tile_roll[tile];
    int j = curve_point(keys, speed, false);
    float fraction = curve_fraction(keys, j, speed, false);
    for (int k = 0; k < 2; k++)
        out[k] = fraction < 0 ? roll[j == 0 ? 0 : j - 1][k]
                              : mix(roll[j - 1][k], roll[j][k], fraction);
}

int contact_capsule_terrain(const Terrain *t, const WheelContact *w, float point[3],
                            float normal[3], float *depth)
{
    if (!has_ground(t))
        return 0;
    Vec3 c = body_position(w->body);
    Vec3 a = body_direction(w->body, vec3(w->axle));
    if (!vec3_finite(c) || !vec3_finite(a))
        return 0;
    float centre[3], axle[3];
    vec3_store(centre, c);
    vec3_store(axle, a);
    // Only a depth past the deepest so far can count.
    auto torus = [&](const float tri[3][3], float p[3], float n[3], float deepest) {
        return contact_torus_triangle_past(p, n, centre, axle, w->ring_radius, w->tube_radius,
                                           tri, deepest);
    };
    // The wheel's lowest point on level ground.
    Vec3 down = cross(cross({0, 1, 0}, a), a);
    float down2 = length2(down);
    Vec3 lowest = down2 > 0 ? add(c, scale(down, w->ring_radius / sqrtf(down2))) : c;
    return deepest_ground_contact(t, c, w->ring_radius + w->tube_radius, torus, point, normal,
                                  depth, &lowest);
}

int contact_sphere_terrain(const Terrain *t, const float centre[3], float radius,
                           float point[3], float normal[3], float *depth)
{
    if (!has_ground(t) || !vec3_finite(vec3(centre)) || !isfinite(radius))
        return 0;
    auto sphere = [&](const float tri[3][3], float p[3], float n[3], float) {
        return contact_sphere_triangle(p, n, centre, radius, tri);
    };
    return deepest_ground_contact(t, vec3(centre), radius, sphere, point, normal, depth);
}

int contact_wheel_terrain(const Terrain *t, WheelContact *w, float friction_scale)
{
    float depth;
    if (!contact_capsule_terrain(t, w, w->point, w->normal, &depth)) {
        w->depth = 0;
        return 0;
    }
    w->depth = depth;
    Vec3 point = vec3(w->point), normal = vec3(w->normal);
    Vec3 sliding = body_point_velocity(w->body, point);
    vec3_store(w->velocity, sliding);

    int tile = contact_tile_at(t, w->point);
    float mu = contact_tile_friction(t, tile, length2(sliding)) * friction_scale;
    float r = fminf(depth / w->tube_radius, 1);
    float r3 = r * r * r;

    dContact contact;
    memset(&contact, 0, sizeof contact);
    contact_soft(&contact, 24000 * r3 + 1000, 2300 * r3 + 200);
    contact.surface.mode |= dContactApprox1;
    contact.surface.mu = mu;
    Vec3 along = cross(normal, sliding);
    if (length2(along) < SLIDING2)
        along = cross(normal, body_direction(w->body, vec3(w->axle)));
    if (length2(along) > 0) {
        along = scale(along, 1 / sqrtf(length2(along)));
        contact.surface.mode |= dContactFDir1;
        contact.fdir1[0] = along.x;
        contact.fdir1[1] = along.y;
        contact.fdir1[2] = along.z;
    }
    for (int k = 0; k < 3; k++) {
        contact.geom.pos[k] = w->point[k];
        contact.geom.normal[k] = w->normal[k];
    }
    contact.geom.depth = depth;
    contact_add(&contact, w->body, nullptr, &w->feedback);

    // Rolling resistance: proportional to the rolling speed up to 1 ft/s, constant above.
    Vec3 v = body_velocity(w->body);
    Vec3 rolling = sub(v, scale(normal, dot(v, normal)));
    float q = sqrtf(length2(rolling));
    float ab[2];
    contact_tile_roll(t, tile, q, ab);
    if (q > 1)
        rolling = scale(rolling, 1 / q);
    Vec3 force = scale(rolling, -(ab[0] + (ab[1] - ab[0]) * r));
    dBodyAddForce(w->body, force.x, force.y, force.z);
    return 1;
}

int contact_shape_terrain(Shape *shape, dBodyID body, const float position[3],
                          const float rotation[9], const Terrain *t)
{
    // A copy whose bounding sphere, widened for the rounding of its placed spheres, clears the
    // ground under it has no sphere that could touch: its spheres are not even placed. (A cached
    // shape is not placed at all, so its spheres are not round its position.)
    // A sphere's cells are among the copy's, so one clear of their highest corner is clear of
    // its own and touches nothing.
    float reach = shape->bounding_radius * (1 + 1.0f / 1024) + GROUND_CLEARANCE;
    float top = NAN;
    if (shape->source && has_ground(t) &&
        !may_reach_ground(t, position[0], position[2], reach, position[1] - reach, &top))
        return 0;
    shape_place(shape, position, rotation);
    int touched = 0;
    for (int32_t i = 0; i < shape->count; i++) {
        const ShapeSphere *s = &shape->spheres[i];
        float point[3], normal[3], depth;
        if (s->centre[1] - s->radius > top + GROUND_CLEARANCE ||
            !contact_sphere_terrain(t, s->centre, s->radius, point, normal, &depth))
            continue;
        touched = 1;
        if (!body)
            continue;
        dContact contact;
        memset(&contact, 0, sizeof contact);
        contact_soft(&contact, SHAPE_KP, SHAPE_KD);
        contact.surface.mode |= dContactApprox1;
        contact.surface.mu = s->mu;
        for (int k = 0; k < 3; k++) {
            contact.geom.pos[k] = point[k];
            contact.geom.normal[k] = normal[k];
        }
        contact.geom.depth = depth;
        contact_add(&contact, body, nullptr);
    }
    return touched;
}

namespace {
// The parts that meet the ground through their shapes, in the order they are tested.
struct ShapedPart {
    Shape *Bike::*shape;
    int body;
    bool mishap; // touching the ground is a mishap
};
} // namespace

const ShapedPart shaped_parts[] = {
    {&Bike::frame_shape, BODY_FRAME, false},
    {&Bike::fork_upper_shape, BODY_FORK_UPPER, true},
    {&Bike::fork_lower_shape, BODY_FORK_LOWER, true},
    {&Bike::swingarm_shape, BODY_SWINGARM, true},
    {&Bike::rider_shape, BODY_RIDER, true},
};

// One part's shape at its body's pose; with make_joints false it only reports.
static int part_touches(const Bike *b, const ShapedPart &part, bool make_joints)
{
    Shape *shape = b->*part.shape;
    if (!shape)
        return 0;
    dBodyID body = b->bodies[part.body];
    float position[3], rotation[9];
    body_pose(body, position, rotation);
    return contact_shape_terrain(shape, make_joints ? body : nullptr, position, rotation,
                                 terrain);
}

int bike_terrain_contacts(Bike *b)
{
    dBodyID frame = b->bodies[BODY_FRAME], rider = b->bodies[BODY_RIDER];
    float scale = 1;
    if (b->flags & BIKE_ARCADE)
        scale = 1 - 0.375f * clampf(4 * fabsf(bike_body_lean(frame)) / (float)M_PI, 0, 1);
    int touched = contact_wheel_terrain(terrain, &b->front_contact, scale);
    touched |= contact_wheel_terrain(terrain, &b->rear_contact, scale);

    bool mishap = false, rider_touched = false;
    for (const ShapedPart &part : shaped_parts) {
        if (!part_touches(b, part, true))
            continue;
        touched = 1;
        mishap = mishap || part.mishap;
        rider_touched = rider_touched || part.body == BODY_RIDER;
    }

    // A rider that lands on its back at speed has fallen off.
    if (rider_touched && body_direction(rider, {0, 1, 0}).y < 0 &&
        length2(body_velocity(rider)) > 25 && b->crash_timer < 1 && b->crash_immunity >= 0)
        bike_crash(b);
    if (mishap && b->mishap == 0)
        b->mishap = 1;
    return touched;
}

int bike_terrain_touching(const Bike *b)
{
    float point[3], normal[3], depth;
    if (contact_capsule_terrain(terrain, &b->front_contact, point, normal, &depth) ||
        contact_capsule_terrain(terrain, &b->rear_contact, point, normal, &depth))
        return 1;
    for (const ShapedPart &part : shaped_parts)
        if (part_touches(b, part, false))
            return 1;
    return 0;
}
