// Spheres and the wheel's torus against triangles, for the ground and shape contacts.
//
// The sphere test finds the triangle's nearest feature: the face when the centre is over it, else
// the first edge whose span the centre projects into, else the nearest vertex. The torus test
// first looks at the ring point deepest toward the triangle's plane (P1) and its opposite (P2);
// most ground contacts end there as face contacts, or as an edge passing through the wheel's disc.
// What is left goes to the ring-to-triangle distance, which finds the nearest points of the ring
// and each edge by solving the quartic of the stationary squared distance with a few Newton steps
// from either side of the edge's point nearest the centre.
//
// Two cases have no contact in the plain rules and get one here: a sphere centre more than a
// radius behind a ground triangle takes the face normal like a shallow one, and a wheel whose
// axle is parallel to the triangle's normal (lying flat) has no deepest ring direction, so it
// meets the face at the ring point over the triangle's middle.
#include "bike/contact_geometry.h"

#include "bike/bike_terrain_contacts.h"

#include <math.h>

namespace {
struct V3 {
    float x, y, z;
};
} // namespace

const float RING_THROUGH_EDGE = 9.536743e-7f; // 2^-20
const double NEWTON_FLAT = 9.313226e-10;      // 2^-30
// Far more than the rounding of an edge's distance near the origin; the margin grows with the
// coordinates.
const float NEAR_EDGE_MARGIN = 1.0f / 256;
const V3 UP = {0, 1, 0};

static V3 load(const float *p)
{
    return {p[0], p[1], p[2]};
}

static void store(float *out, V3 v)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

static V3 add(V3 a, V3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

static V3 sub(V3 a, V3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

static V3 scale(V3 a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}

static float dot(V3 a, V3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

static V3 cross(V3 a, V3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

static float length(V3 a)
{
    return sqrtf(dot(a, a));
}

// Zero stays zero rather than becoming NaN.
static V3 normalised(V3 a)
{
    float l = length(a);
    return l > 0 ? scale(a, 1 / l) : a;
}

static V3 perpendicular(V3 v, V3 axis)
{
    return sub(v, scale(axis, dot(v, axis) / dot(axis, axis)));
}

static V3 ring_point(V3 centre, V3 axis, float radius, V3 point)
{
    V3 q = perpendicular(sub(point, centre), axis);
    for (int k = 1; dot(q, q) < radius * 1e-6f && k < 8; k++) {
        V3 offset = {k & 1 ? radius : 0, k & 2 ? radius : 0, k & 4 ? radius : 0};
        q = perpendicular(offset, axis);
    }
    float l = length(q);
    if (!(l > 0))
        return centre;
    return add(centre, scale(q, radius / l));
}

namespace {
struct Triangle {
    V3 t[3];
    V3 e[3];
    V3 n;      // unnormalised
    V3 unit_n;
};
} // namespace

static Triangle make_triangle(const float tri[3][3])
{
    Triangle tr;
    for (int i = 0; i < 3; i++)
        tr.t[i] = load(tri[i]);
    for (int i = 0; i < 3; i++)
        tr.e[i] = sub(tr.t[(i + 1) % 3], tr.t[i]);
    tr.n = cross(sub(tr.t[1], tr.t[0]), sub(tr.t[2], tr.t[0]));
    tr.unit_n = normalised(tr.n);
    return tr;
}

static bool outside_edge(const Triangle &tr, int i, V3 p, V3 up)
{
    return dot(sub(p, tr.t[i]), cross(tr.e[i], up)) > 0;
}

static bool inside_edges(const Triangle &tr, V3 p, V3 up)
{
    return !outside_edge(tr, 0, p, up) && !outside_edge(tr, 1, p, up) &&
           !outside_edge(tr, 2, p, up);
}

static float no_contact(float *point, float *normal, V3 at)
{
    store(point, at);
    store(normal, UP);
    return 0;
}

static float finish(float *point, float *normal, V3 p, V3 n, float depth)
{
    store(point, p);
    store(normal, n);
    return depth;
}

namespace {
// The squared distance's stationary-point quartic for one edge, coefficients c0..c4.
struct Quartic {
    double c[5];

    double value(double t) const
    {
        return (((c[4] * t + c[3]) * t + c[2]) * t + c[1]) * t + c[0];
    }

    double slope(double t) const
    {
        return ((4 * c[4] * t + 3 * c[3]) * t + 2 * c[2]) * t + c[1];
    }
};
} // namespace

static double newton(const Quartic &q, double t)
{
    double p = q.value(t);
    for (int step = 0; step < 4; step++) {
        double d = q.slope(t);
        if (fabs(d) < NEWTON_FLAT)
            break;
        double next = t - p / d;
        double pn = q.value(next);
        if (fabs(pn) > fabs(p))
            break;
        t = next;
        p = pn;
    }
    return t;
}

static int plane_crossing(V3 *out, V3 origin, V3 direction, V3 plane_point, V3 plane_normal)
{
    float along = dot(direction, plane_normal);
    if (along == 0) {
        *out = origin;
        return 0;
    }
    *out = add(origin, scale(direction, dot(sub(plane_point, origin), plane_normal) / along));
    return 1;
}

static double clamp01(double t)
{
    return t < 0 ? 0 : t > 1 ? 1 : t;
}

void ring_closest_point(float out[3], const float centre[3], const float axis[3], float radius,
                        const float point[3])
{
    store(out, ring_point(load(centre), load(axis), radius, load(point)));
}

int line_plane_intersect(float out[3], const float origin[3], const float direction[3],
                         const float plane_point[3], const float plane_normal[3])
{
    V3 crossing;
    int found = plane_crossing(&crossing, load(origin), load(direction), load(plane_point),
                               load(plane_normal));
    store(out, crossing);
    return found;
}

float contact_sphere_triangle(float point[3], float normal[3], const float centre[3], float radius,
                              const float triangle[3][3])
{
    Triangle tr = make_triangle(triangle);
    V3 p = load(centre);
    if (dot(tr.n, tr.n) == 0)
        return no_contact(point, normal, p);

    if (outside_edge(tr, 0, p, tr.n) || outside_edge(tr, 1, p, tr.n) ||
        outside_edge(tr, 2, p, tr.n)) {
        // The first edge whose span holds the centre's projection, even if another is nearer.
        V3 nearest = tr.t[0];
        bool on_edge = false;
        for (int j = 0; j < 3 && !on_edge; j++) {
            float t = dot(sub(p, tr.t[j]), tr.e[j]) / dot(tr.e[j], tr.e[j]);
            if (t >= 0 && t <= 1) {
                nearest = add(tr.t[j], scale(tr.e[j], t));
                on_edge = true;
            }
        }
        if (!on_edge) {
            float best = length(sub(p, tr.t[0]));
            for (int j = 1; j < 3; j++) {
                float d = length(sub(p, tr.t[j]));
                if (d < best) {
                    best = d;
                    nearest = tr.t[j];
                }
            }
        }
        V3 away = sub(p, nearest);
        float d = length(away);
        V3 n = d > 0 ? scale(away, 1 / d) : tr.unit_n;
        return finish(point, normal, sub(p, scale(n, radius)), n, radius - d);
    }

    // Over the face. A centre deep behind it still gets the face's push when it stands over the
    // triangle; one that has gone under from beside it belongs to another triangle.
    float h = dot(tr.unit_n, sub(p, tr.t[0]));
    V3 deepest = sub(p, scale(tr.unit_n, radius));
    if (radius - h <= 2 * radius || inside_edges(tr, p, UP))
        return finish(point, normal, deepest, tr.unit_n, radius - h);
    return finish(point, normal, deepest, tr.unit_n, 0);
}

static float coordinate_sum(V3 v)
{
    return fabsf(v.x) + fabsf(v.y) + fabsf(v.z);
}

// For each edge of t, less than the distance the ring test measures from it to the ring and
// from its ends to the disc: no point of the edge is nearer than its distance from the centre
// less the radius, nor nearer than its least distance from the ring's plane; each less far
// more than the rounding of the tests at these coordinates. -infinity with culling off.
static void edge_low_bounds(float low[3], V3 centre, V3 axis, float R, const V3 t[3])
{
    const float per_foot = 1.0f / 65536;
    float to_axis = 1 / length(axis);
    float z[3], size[3];
    for (int v = 0; v < 3; v++) {
        z[v] = dot(sub(t[v], centre), axis) * to_axis;
        size[v] = coordinate_sum(t[v]);
    }
    float base = NEAR_EDGE_MARGIN + (coordinate_sum(centre) + fabsf(R)) * per_foot;
    for (int i = 0; i < 3; i++) {
        int j = (i + 1) % 3;
        V3 ab = sub(t[j], t[i]), ac = sub(centre, t[i]);
        float f = dot(ac, ab) / dot(ab, ab);
        f = f > 0 ? (f < 1 ? f : 1) : 0; // NaN for a point edge takes its start
        float shell = length(sub(ac, scale(ab, f))) - fabsf(R);
        bool one_side = (z[i] > 0 && z[j] > 0) || (z[i] < 0 && z[j] < 0);
        float plane = !one_side ? 0 : fabsf(z[i]) < fabsf(z[j]) ? fabsf(z[i]) : fabsf(z[j]);
        float bound = (shell > plane ? shell : plane) - (base + (size[i] + size[j]) * per_foot);
        low[i] = contact_culling && !isnan(shell) && !isnan(bound) ? bound : -INFINITY;
    }
}

// The ring test with the edges' bounds given.
static float ring_distance(float point[3], float normal[3], V3 centre, V3 axis, float R,
                           float tube_radius, const V3 t[3], V3 tri_n, const float low[3])
{
    // An edge whose bound is past an edge already measured cannot be the nearest, so the edges
    // are measured nearest bound first and those are left out. The winner is still the first
    // edge at the least distance.
    int order[3] = {0, 1, 2};
    for (int i = 1; i < 3; i++)
        for (int j = i; j > 0 && low[order[j]] < low[order[j - 1]]; j--) {
            int swap = order[j];
            order[j] = order[j - 1];
            order[j - 1] = swap;
        }
    float edge_distance[3] = {NAN, NAN, NAN};
    V3 edge_nearest[3] = {t[0], t[0], t[0]};
    float nearest = INFINITY;

    double k = 1.0 / dot(axis, axis);
    double R2 = (double)R * R;
    for (int n_i = 0; n_i < 3; n_i++) {
        int i = order[n_i];
        if (low[i] > nearest)
            continue;
        V3 e = sub(t[(i + 1) % 3], t[i]);
        V3 w = sub(centre, t[i]);
        double ea = dot(e, e), eb = dot(e, w), ec = dot(e, axis), ee = dot(w, w),
               eg = dot(w, axis);
        if (ea == 0)
            continue;
        Quartic q;
        q.c[0] = ec * ec * eg * eg * k * k * R2 + eb * eb * eg * eg * k + eb * eb * R2 -
                 eb * eb * ee - 2 * eb * ec * eg * k * R2;
        q.c[1] = 2 * (ea * ec * eg * k * R2 + eb * eb * eb - ea * eb * R2 + ea * eb * ee +
                      eb * ec * ec * k * R2 - ea * eb * eg * eg * k - eb * eb * ec * eg * k -
                      ec * ec * ec * eg * k * k * R2);
        q.c[2] = ea * ea * eg * eg * k + ea * ea * R2 - ea * ea * ee - 5 * ea * eb * eb +
                 4 * ea * eb * ec * eg * k + eb * eb * ec * ec * k - 2 * ea * ec * ec * k * R2 +
                 ec * ec * ec * ec * k * k * R2;
        q.c[3] = 4 * ea * ea * eb - 2 * ea * ea * ec * eg * k - 2 * ea * eb * ec * ec * k;
        q.c[4] = ea * ea * ec * ec * k - ea * ea * ea;

        double t0 = eb / ea;
        V3 across = cross(cross(e, axis), axis);
        double delta = 0.001 * R;
        if (dot(across, across) >= R * 1e-6f)
            delta = fabs(dot(scale(across, R / length(across)), e)) / ea;

        float edge_best = INFINITY;
        V3 edge_point = t[i];
        for (int side = 0; side < 2; side++) {
            double s = clamp01(newton(q, side == 0 ? t0 - delta : t0 + delta));
            V3 E = add(t[i], scale(e, (float)s));
            float d = length(sub(E, ring_point(centre, axis, R, E)));
            if (side == 0 || d < edge_best) {
                edge_best = d;
                edge_point = E;
            }
        }
        edge_distance[i] = edge_best;
        edge_nearest[i] = edge_point;
        nearest = edge_best < nearest ? edge_best : nearest;
    }

    float best = INFINITY;
    int best_edge = -1, best_vertex = -1;
    V3 best_point = t[0];
    for (int i = 0; i < 3; i++) {
        if (edge_distance[i] < best) { // an edge left out is NaN
            best = edge_distance[i];
            best_edge = i;
            best_point = edge_nearest[i];
        }
    }

    for (int i = 0; i < 3; i++) {
        V3 across = perpendicular(sub(t[i], centre), axis);
        float l = length(across);
        if (l > R)
            across = scale(across, R / l);
        float d = length(sub(t[i], add(centre, across)));
        if (d < best) {
            best = d;
            best_edge = -1;
            best_vertex = i;
        }
    }

    if (best_vertex >= 0) {
        V3 v = t[best_vertex];
        V3 nrm = dot(sub(v, centre), axis) > 0 ? scale(axis, -1) : axis;
        return finish(point, normal, v, nrm, best);
    }
    if (best_edge < 0) { // nothing measurable (no axle)
        no_contact(point, normal, centre);
        return INFINITY;
    }

    V3 Q = ring_point(centre, axis, R, best_point);
    if (best > RING_THROUGH_EDGE)
        return finish(point, normal, best_point, sub(Q, best_point), best);

    // The ring runs through the edge: push across the edge, in the triangle's plane sense.
    V3 e = sub(t[(best_edge + 1) % 3], t[best_edge]);
    V3 w = cross(sub(Q, centre), axis);
    if (dot(w, tri_n) < 0)
        w = scale(w, -1);
    V3 x = cross(e, w);
    V3 nrm = dot(x, x) < RING_THROUGH_EDGE ? normalised(tri_n) : normalised(x);
    return finish(point, normal, sub(Q, scale(nrm, tube_radius)), nrm, best);
}

float ring_triangle_distance(float point[3], float normal[3], const float c[3], const float a[3],
                             float ring_radius, float tube_radius, const float triangle[3][3],
                             const float n[3])
{
    V3 t[3];
    for (int i = 0; i < 3; i++)
        t[i] = load(triangle[i]);
    float low[3];
    edge_low_bounds(low, load(c), load(a), ring_radius, t);
    return ring_distance(point, normal, load(c), load(a), ring_radius, tube_radius, t, load(n),
                         low);
}

// The torus test; with floor, a triangle whose depth by the ring test could not pass *floor
// gives -infinity instead, its point and normal unwritten.
static float torus_triangle(float point[3], float normal[3], const float c[3], const float a[3],
                            float ring_radius, float tube_radius, const float triangle[3][3],
                            const float *floor)
{
    Triangle tr = make_triangle(triangle);
    V3 C = load(c), A = load(a);
    float R = ring_radius, r = tube_radius;
    if (dot(tr.n, tr.n) == 0)
        return no_contact(point, normal, C);
    V3 n = tr.unit_n;

    V3 D = cross(cross(tr.n, A), A);
    if (dot(D, tr.n) > 0)
        D = scale(D, -1);
    if (dot(D, D) > 0) {
        D = normalised(D);
        V3 p1 = add(C, scale(D, R));
        V3 p2 = sub(C, scale(D, R));
        float h1 = dot(sub(p1, tr.t[0]), n);
        if (h1 <= 0) {
            if (dot(sub(p2, tr.t[0]), n) > 0) {
                V3 X;
                plane_crossing(&X, C, D, tr.t[0], tr.n);
                if (inside_edges(tr, X, tr.n)) {
                    V3 p = sub(ring_point(C, A, R, p1), scale(n, r));
                    return finish(point, normal, p, n, r - h1);
                }
                // An edge crossing the wheel's disc.
                for (int i = 0; i < 3; i++) {
                    V3 ti = tr.t[i], tj = tr.t[(i + 1) % 3];
                    bool side_i = dot(sub(ti, C), A) <= 0;
                    bool side_j = dot(sub(tj, C), A) <= 0;
                    if (!outside_edge(tr, i, X, tr.n) || side_i == side_j)
                        continue;
                    V3 Y;
                    plane_crossing(&Y, ti, tr.e[i], C, A);
                    if (dot(sub(Y, C), sub(Y, C)) >= R * R)
                        continue;
                    V3 w = cross(sub(Y, C), A);
                    if (dot(w, tr.n) < 0)
                        w = scale(w, -1);
                    V3 across = cross(tr.e[i], w);
                    V3 nrm = dot(across, across) > 0 ? normalised(across) : n;
                    V3 p = sub(ring_point(C, A, R, Y), scale(nrm, r));
                    return finish(point, normal, p, nrm, r - RING_THROUGH_EDGE);
                }
            } else if (inside_edges(tr, C, UP)) {
                return finish(point, normal, p1, UP, 2 * R);
            }
        } else if (inside_edges(tr, p1, tr.n)) {
            V3 on_plane = sub(p1, scale(n, h1));
            V3 p = sub(ring_point(C, A, R, on_plane), scale(n, r));
            return finish(point, normal, p, n, r - h1);
        }
    } else {
        // Lying flat: every ring point is as deep, so take the one toward the triangle's middle.
        V3 middle = scale(add(add(tr.t[0], tr.t[1]), tr.t[2]), 1.0f / 3);
        V3 p1 = ring_point(C, A, R, middle);
        if (inside_edges(tr, p1, tr.n)) {
            float h1 = dot(sub(p1, tr.t[0]), n);
            return finish(point, normal, sub(p1, scale(n, r)), n, r - h1);
        }
    }

    float low[3];
    edge_low_bounds(low, C, A, R, tr.t);
    float lowest = low[0] < low[1] ? low[0] : low[1];
    lowest = lowest < low[2] ? lowest : low[2];
    if (floor && r - lowest <= *floor)
        return -INFINITY;
    float distance = ring_distance(point, normal, C, A, R, r, tr.t, tr.n, low);
    V3 nrm = normalised(load(normal));
    store(normal, nrm);
    return r - distance;
}

float contact_torus_triangle(float point[3], float normal[3], const float c[3], const float a[3],
                             float ring_radius, float tube_radius, const float triangle[3][3])
{
    return torus_triangle(point, normal, c, a, ring_radius, tube_radius, triangle, nullptr);
}

float contact_torus_triangle_past(float point[3], float normal[3], const float c[3],
                                  const float a[3], float ring_radius, float tube_radius,
                                  const float triangle[3][3], float floor)
{
    return torus_triangle(point, normal, c, a, ring_radius, tube_radius, triangle, &floor);
}
