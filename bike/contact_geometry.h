// Pure geometry under the ground and shape contacts: circles, planes, spheres and the wheel's
// torus against triangles. No state, no joints; vectors are float x, y, z in world space.
//
// A triangle is three vertices T0, T1, T2 with normal N = (T1 - T0) x (T2 - T0), not normalised;
// for ground triangles it points up. Edge i runs from Ti to T(i+1 mod 3), and a point lies outside
// it when (p - Ti) . (ei x N) > 0. Depths are in feet, positive when the bodies overlap. The wheel
// is a torus: centre C, unit axle A, ring radius R (the circle the tube's centre follows, in the
// plane through C across A) and tube radius r.
#pragma once

// The point of the circle (centre, axis, radius) nearest to point; a point on the axis takes a
// fixed direction so the answer is still on the circle.
void ring_closest_point(float out[3], const float centre[3], const float axis[3], float radius,
                        const float point[3]);

// 1 and out = the line's crossing of the plane; 0 and out = origin when the line runs parallel.
int line_plane_intersect(float out[3], const float origin[3], const float direction[3],
                         const float plane_point[3], const float plane_normal[3]);

// Always fills point (on the sphere's surface, deepest toward the triangle) and unit normal
// (pushing the sphere off); the result is the depth, 0 or less for no contact.
float contact_sphere_triangle(float point[3], float normal[3], const float centre[3], float radius,
                              const float triangle[3][3]);

// The wheel against a triangle; fills point and unit normal like the sphere test.
float contact_torus_triangle(float point[3], float normal[3], const float c[3], const float a[3],
                             float ring_radius, float tube_radius, const float triangle[3][3]);

// The same, for a caller that only wants a depth past floor: where the ring-to-triangle
// distance shows that the depth cannot pass floor, -infinity, with point and normal unwritten.
// Otherwise as contact_torus_triangle, bit for bit.
float contact_torus_triangle_past(float point[3], float normal[3], const float c[3],
                                  const float a[3], float ring_radius, float tube_radius,
                                  const float triangle[3][3], float floor);

// Distance from the wheel's ring to the triangle's edges and from its disc to the vertices; the
// nearest feature's point and a normal toward the wheel (not normalised when an edge wins clear
// of the ring). n is the triangle's normal as above.
float ring_triangle_distance(float point[3], float normal[3], const float c[3], const float a[3],
                             float ring_radius, float tube_radius, const float triangle[3][3],
                             const float n[3]);
