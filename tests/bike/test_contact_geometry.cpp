// Contact geometry: circles, line and plane, sphere and wheel torus against triangles.
#include "bike/contact_geometry.h"

#include "bike/bike_terrain_contacts.h"

#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>
#include <string.h>

namespace {

// Checks the sphere, ring and wheel-torus tests against triangles, with results worked out by
// hand, by brute-force sampling, or by calling the same test in two ways. A depth is in the plain
// cases the sphere or tube radius minus the distance, so it is positive in contact and negative
// with a gap. The normal points from the triangle toward the body. One test switches the global
// contact_culling and has to leave it on.
const float EPS = 1e-4f;

void expect_vec(const float got[3], float x, float y, float z, const char *what, float eps = EPS)
{
    EXPECT_NEAR(got[0], x, eps) << what;
    EXPECT_NEAR(got[1], y, eps) << what;
    EXPECT_NEAR(got[2], z, eps) << what;
}

// A right triangle in the ground plane with its normal up, as the terrain makes them.
const float GROUND[3][3] = {{0, 0, 0}, {0, 0, 10}, {10, 0, 0}};
// Reaches so far that a wheel near (2, 2) meets the face alone, with every edge more than 30 ft
// away.
const float BIG_GROUND[3][3] = {{-50, 0, -50}, {-50, 0, 100}, {100, 0, -50}};
const float SLOPE[3][3] = {{0, 0, 0}, {0, 0, 10}, {10, 10, 0}}; // 45 degrees, facing -x and up

// Cross product of two edges, not scaled to unit length. The vertex order sets the side: GROUND
// gives (0, 100, 0), straight up, and swapping two vertices would turn it down.
void triangle_normal(float out[3], const float t[3][3])
{
    float e1[3] = {t[1][0] - t[0][0], t[1][1] - t[0][1], t[1][2] - t[0][2]};
    float e2[3] = {t[2][0] - t[0][0], t[2][1] - t[0][1], t[2][2] - t[0][2]};
    out[0] = e1[1] * e2[2] - e1[2] * e2[1];
    out[1] = e1[2] * e2[0] - e1[0] * e2[2];
    out[2] = e1[0] * e2[1] - e1[1] * e2[0];
}

TEST(RingClosestPoint, ProjectsOntoTheCircleAndCopesWithPointsOnTheAxis)
{
    // The first axis has length 2, so a unit axis is not required: (4, 2, 8) drops to (4, 2, 3)
    // and is pulled in to (3, 2, 3). On the axis every ring point is equally near, and the one
    // expected lies toward +x, or +y when the axis itself is x.
    struct Case {
        const char *what;
        float centre[3], axis[3], radius, point[3];
        float expect[3];
    } cases[] = {
        {"off the plane", {1, 2, 3}, {0, 0, 2}, 2, {4, 2, 8}, {3, 2, 3}},
        {"inside the circle", {0, 0, 0}, {1, 0, 0}, 1, {5, 0, -0.25f}, {0, 0, -1}},
        {"on the axis, first offset works", {1, 2, 3}, {0, 0, 1}, 2, {1, 2, 10}, {3, 2, 3}},
        {"on the axis, first offset along it", {0, 0, 0}, {1, 0, 0}, 0.5f, {7, 0, 0}, {0, 0.5f, 0}},
    };
    for (const Case &c : cases) {
        float out[3];
        ring_closest_point(out, c.centre, c.axis, c.radius, c.point);
        expect_vec(out, c.expect[0], c.expect[1], c.expect[2], c.what);
    }
}

TEST(LinePlaneIntersect, CrossesOrReportsParallel)
{
    float out[3];
    // down is not unit length: from y = 5 to the plane at y = 1 takes two steps of it. along is at
    // right angles to the normal, so it never crosses.
    const float origin[3] = {1, 5, 2}, down[3] = {0, -2, 0}, along[3] = {1, 0, 3};
    const float plane_point[3] = {0, 1, 0}, normal[3] = {0, 3, 0};
    EXPECT_EQ(line_plane_intersect(out, origin, down, plane_point, normal), 1);
    expect_vec(out, 1, 1, 2, "crossing");
    EXPECT_EQ(line_plane_intersect(out, origin, along, plane_point, normal), 0);
    expect_vec(out, 1, 5, 2, "parallel keeps the origin");
}

TEST(ContactSphereTriangle, FaceEdgeAndVertexAtTheSameDistanceGiveTheSameDepth)
{
    const float r2 = 0.70710678f;
    // The first four cases all have a distance of 0.5, so 0.6 - 0.5 = 0.1. Behind the face the
    // distance counts as negative, and a centre 0.6 below gives 0.6 + 0.6 = 1.2.
    struct Case {
        const char *what;
        float centre[3], radius;
        const float (*triangle)[3];
        float depth, normal[3];
    } cases[] = {
        {"face", {2, 0.5f, 2}, 0.6f, GROUND, 0.1f, {0, 1, 0}},
        {"edge", {-0.5f, 0, 3}, 0.6f, GROUND, 0.1f, {-1, 0, 0}},
        {"corner beyond the acute vertex", {-0.3f, 0, 10.4f}, 0.6f, GROUND, 0.1f, {-0.6f, 0, 0.8f}},
        {"edge line beyond its span takes the vertex", {-0.5f * r2, 0, 10 + 0.5f * r2}, 0.6f,
         GROUND, 0.1f, {-r2, 0, r2}},
        {"above, clear", {2, 0.7f, 2}, 0.6f, GROUND, -0.1f, {0, 1, 0}},
        {"a radius behind the face", {2, -0.6f, 2}, 0.6f, GROUND, 1.2f, {0, 1, 0}},
        // The first edge whose span holds the projection wins, even a far one.
        {"near the right angle the hypotenuse is measured", {-0.3f, 0, -0.4f}, 0.6f, GROUND,
         0.6f - 10.7f * r2, {-r2, 0, -r2}},
    };
    for (const Case &c : cases) {
        float point[3], normal[3];
        float depth = contact_sphere_triangle(point, normal, c.centre, c.radius, c.triangle);
        EXPECT_NEAR(depth, c.depth, EPS) << c.what;
        expect_vec(normal, c.normal[0], c.normal[1], c.normal[2], c.what);
        // The contact point is the sphere's deepest point, not the nearest one on the triangle: in
        // the face case it lies at y = 0.5 - 0.6 = -0.1.
        expect_vec(point, c.centre[0] - normal[0] * c.radius, c.centre[1] - normal[1] * c.radius,
                   c.centre[2] - normal[2] * c.radius, c.what);
    }
}

// Deeper than a radius behind the face: a full contact while the centre stands over the
// triangle, none when it went under from beside it.
TEST(ContactSphereTriangle, DeepBehindTheFaceStillGivesACompleteContactOrNone)
{
    float point[3] = {99, 99, 99}, normal[3] = {99, 99, 99};
    const float deep[3] = {2, -1.5f, 2};
    EXPECT_NEAR(contact_sphere_triangle(point, normal, deep, 0.6f, GROUND), 2.1f, EPS);
    expect_vec(normal, 0, 1, 0, "deep normal");
    expect_vec(point, 2, -2.1f, 2, "deep point");

    // The centre is 8 ft behind the slope's middle, past the slope's foot.
    const float under[3] = {2 + 8 * 0.70710678f, 2 - 8 * 0.70710678f, 5};
    EXPECT_EQ(contact_sphere_triangle(point, normal, under, 0.6f, SLOPE), 0);
    EXPECT_TRUE(std::isfinite(point[0]) && std::isfinite(normal[1]));

    // All three vertices lie on one line, so the normal has zero length and cannot be normalised.
    const float flat[3][3] = {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}};
    const float any[3] = {1, 0, 1};
    EXPECT_EQ(contact_sphere_triangle(point, normal, any, 1, flat), 0) << "no area, no contact";
}

// Brute force: the smallest distance between the ring and the triangle's edges, and between
// its disc and the vertices.
float brute_ring_distance(const float c[3], const float a[3], float R, const float tri[3][3])
{
    // Splits the offset from the centre into its part along the axis, which must be unit length,
    // and its distance from the axis. The bound at 0 keeps rounding from making the root's
    // argument negative.
    auto parts = [&](const float p[3], float *along, float *across) {
        float d[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]};
        *along = d[0] * a[0] + d[1] * a[1] + d[2] * a[2];
        *across = sqrtf(fmaxf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2] - *along * *along, 0));
    };
    float best = INFINITY;
    for (int i = 0; i < 3; i++) {
        const float *p = tri[i], *q = tri[(i + 1) % 3];
        float along, across;
        // The longest edge used is about 17.3 ft, so samples lie under 0.001 ft apart, finer than
        // the caller's tolerance of 2e-3.
        for (int s = 0; s <= 20000; s++) {
            float t = s / 20000.0f;
            float e[3] = {p[0] + (q[0] - p[0]) * t, p[1] + (q[1] - p[1]) * t,
                          p[2] + (q[2] - p[2]) * t};
            parts(e, &along, &across);
            best = fminf(best, hypotf(across - R, along));
        }
        parts(p, &along, &across);
        // A vertex within the ring's radius counts by its height over the disc alone, one farther
        // out by its distance to the ring.
        best = fminf(best, across > R ? hypotf(across - R, along) : fabsf(along));
    }
    return best;
}

TEST(RingTriangleDistance, FindsTheNearestFeatureOfTheRing)
{
    const float x_axle[3] = {1, 0, 0};
    const float tilted[3] = {0.8f, 0, 0.6f};
    struct Case {
        const char *what;
        float c[3];
        const float *axle;
        const float (*triangle)[3];
    } cases[] = {
        {"beside an edge", {-0.2f, 0.6f, 3}, x_axle, GROUND},
        {"over the hypotenuse", {5.5f, 0.5f, 5.5f}, tilted, GROUND},
        {"near a vertex, ring crossing the plane", {-0.4f, 0.3f, -0.9f}, tilted, GROUND},
        {"above a slope's corner", {11, 10.8f, -0.5f}, x_axle, SLOPE},
    };
    for (const Case &c : cases) {
        float point[3], normal[3], n[3];
        triangle_normal(n, c.triangle);
        float d = ring_triangle_distance(point, normal, c.c, c.axle, 0.8333333f, 0.33333334f,
                                         c.triangle, n);
        EXPECT_NEAR(d, brute_ring_distance(c.c, c.axle, 0.8333333f, c.triangle), 2e-3f) << c.what;
    }
}

TEST(ContactTorusTriangle, TheWheelCasesOfTheGround)
{
    const float R = 0.8333333f, r = 0.33333334f;
    const float x_axle[3] = {1, 0, 0}, up_axle[3] = {0, 1, 0};
    // An upright ring's lowest point is R under the centre, so a centre at R - 0.1 puts it 0.1
    // below the face and the tube adds r. The buried wheel's depth stops at 2R, less than the full
    // 3 + R + r.
    struct Case {
        const char *what;
        float c[3];
        const float *axle;
        const float (*triangle)[3];
        float depth, normal[3];
    } cases[] = {
        {"upright, ring 0.1 under the face", {2, R - 0.1f, 2}, x_axle, BIG_GROUND, 0.1f + r,
         {0, 1, 0}},
        {"upright, ring 0.1 over the face", {2, R + 0.1f, 2}, x_axle, BIG_GROUND, r - 0.1f,
         {0, 1, 0}},
        {"upright, tube clear of the face", {2, R + 0.5f, 2}, x_axle, BIG_GROUND, r - 0.5f,
         {0, 1, 0}},
        {"buried", {2, -3, 2}, x_axle, BIG_GROUND, 2 * R, {0, 1, 0}},
        {"beside an edge", {-0.2f, 0.6f, 3}, x_axle, GROUND, r - 0.2f, {-1, 0, 0}},
        {"lying flat on the face", {2, 0.2f, 2}, up_axle, BIG_GROUND, r - 0.2f, {0, 1, 0}},
        {"lying flat, sunk", {2, -0.1f, 2}, up_axle, BIG_GROUND, r + 0.1f, {0, 1, 0}},
    };
    for (const Case &c : cases) {
        float point[3], normal[3];
        float depth = contact_torus_triangle(point, normal, c.c, c.axle, R, r, c.triangle);
        EXPECT_NEAR(depth, c.depth, 2e-3f) << c.what;
        expect_vec(normal, c.normal[0], c.normal[1], c.normal[2], c.what, 2e-3f);
    }

    float point[3], normal[3];
    const float low[3] = {2, R - 0.1f, 2};
    contact_torus_triangle(point, normal, low, x_axle, R, r, BIG_GROUND);
    expect_vec(point, 2, -0.1f - r, 2, "face point is the tube's lowest");

    // Flat over a small triangle: the ring point toward its middle is over the face.
    const float flat[3] = {0, 0.1f, 0};
    float depth = contact_torus_triangle(point, normal, flat, up_axle, R, r, GROUND);
    EXPECT_NEAR(depth, r - 0.1f, EPS);
    expect_vec(normal, 0, 1, 0, "flat normal");
    EXPECT_NEAR(point[1], 0.1f - r, EPS);
    EXPECT_NEAR(hypotf(point[0], point[2]), R, EPS);
    EXPECT_GT(point[0], 0);
    EXPECT_GT(point[2], 0);

    // Flat and clear of the triangle: the distance rule, still a defined result.
    const float beside[3] = {-3, 0.1f, -3};
    depth = contact_torus_triangle(point, normal, beside, up_axle, R, r, GROUND);
    EXPECT_LT(depth, 0);
    EXPECT_TRUE(std::isfinite(normal[0]) && std::isfinite(point[0]));
}

// The torus test that may give up below a floor: where it gives up, the depth could not have
// passed the floor; elsewhere it is the plain test, bit for bit, and that is the same with
// culling off (every edge of the ring test measured). Wheels in every attitude round ground
// triangles near the origin and far out.
TEST(ContactTorusTriangle, GivingUpBelowAFloorNeverHidesADeeperContact)
{
    // The destructor puts the global switch back on however the test is left, so later tests do
    // not run with culling off.
    struct CullingOn {
        ~CullingOn() { contact_culling = 1; }
    } restore;
    const float R = 0.8333333f, r = 0.33333334f;
    // At coordinates near 900 neighbouring floats are about 6e-5 apart, far coarser than near the
    // origin, so the culling bounds face larger rounding errors.
    const float far_ground[3][3] = {{600, 20, 900}, {600, 20.5f, 902}, {602, 19.5f, 900}};
    const float (*triangles[])[3] = {GROUND, SLOPE, far_ground};
    uint32_t state = 12345;
    // Keeps the top 24 bits of the state, which a float holds exactly, and divides by 2^24 for a
    // fraction below 1. The fixed seed makes a failing k repeatable.
    auto draw = [&](float lo, float hi) {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * (float)(state >> 8) / 16777216.0f;
    };
    int given_up = 0, measured = 0;
    for (int k = 0; k < 3000; k++) {
        const float(*tri)[3] = triangles[k % 3];
        float mid[3];
        for (int c = 0; c < 3; c++)
            mid[c] = (tri[0][c] + tri[1][c] + tri[2][c]) / 3;
        // The far triangle is about 2 ft across against 10 for the others, so its wheels are drawn
        // closer in.
        float spread = k % 3 == 2 ? 2.5f : 6;
        float centre[3] = {mid[0] + draw(-spread, spread), mid[1] + draw(-0.5f, 2),
                           mid[2] + draw(-spread, spread)};
        float axle[3] = {draw(-1, 1), draw(-0.3f, 0.3f), draw(-1, 1)};
        float length = sqrtf(axle[0] * axle[0] + axle[1] * axle[1] + axle[2] * axle[2]);
        for (float &a : axle)
            a /= length;
        float point[3], normal[3], all_point[3], all_normal[3];
        contact_culling = 0;
        float all = contact_torus_triangle(all_point, all_normal, centre, axle, R, r, tri);
        contact_culling = 1;
        float depth = contact_torus_triangle(point, normal, centre, axle, R, r, tri);
        // Bytes are compared because == would take 0 and -0 as equal.
        EXPECT_EQ(memcmp(&all, &depth, sizeof all), 0) << k;
        EXPECT_EQ(memcmp(all_point, point, sizeof point), 0) << k;
        EXPECT_EQ(memcmp(all_normal, normal, sizeof normal), 0) << k;
        // The floor just under depth forbids giving up, as the contact passes it; a floor equal to
        // depth allows either result.
        const float floors[] = {0, depth - 0.01f, depth, draw(-0.5f, 0.5f)};
        for (float floor : floors) {
            float p[3], n[3];
            float got = contact_torus_triangle_past(p, n, centre, axle, R, r, tri, floor);
            if (got == -INFINITY) {
                EXPECT_LE(depth, floor) << k;
                given_up++;
                continue;
            }
            measured++;
            EXPECT_EQ(memcmp(&got, &depth, sizeof got), 0) << k;
            EXPECT_EQ(memcmp(p, point, sizeof p), 0) << k;
            EXPECT_EQ(memcmp(n, normal, sizeof n), 0) << k;
        }
    }
    // Out of 12000 calls both outcomes must come up often, or the checks in one branch would prove
    // little.
    EXPECT_GT(given_up, 1000);
    EXPECT_GT(measured, 1000);
}

// A wall facing -z with its lower edge running through the wheel's disc.
TEST(ContactTorusTriangle, AnEdgeThroughTheDiscGivesAlmostTheTubeRadius)
{
    // At x = 0 the lower edge is at (0, 0.2, 0.5), about 0.54 from the centre and so inside the
    // ring of radius 1.
    const float wall[3][3] = {{-2, 0.2f, 0.5f}, {0, 3, 0.5f}, {2, 0.2f, 0.5f}};
    const float c[3] = {0, 0, 0}, axle[3] = {1, 0, 0};
    float point[3], normal[3];
    float depth = contact_torus_triangle(point, normal, c, axle, 1, 0.25f, wall);
    // EXPECT_FLOAT_EQ allows 4 units in the last place, about 6e-8 here, so the small shortfall is
    // checked too: a plain 0.25 would fail.
    EXPECT_FLOAT_EQ(depth, 0.25f - 9.536743e-7f);
    EXPECT_NEAR(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2], 1, EPS);
    EXPECT_LT(normal[2], 0) << "pushed back from the wall";
    EXPECT_NEAR(normal[0], 0, EPS);
}

} // namespace
