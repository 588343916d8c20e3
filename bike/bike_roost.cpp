// Roost from the wheels.
//
// A wheel throws by the roost descriptions of the tile under its contact. Dirt (mode 1) flies
// only from a tyre that slides faster than the description's threshold: each particle starts at
// a point of the tyre a random angle behind the contact patch and takes the tyre's own velocity
// there, so a spinning rear wheel sprays backward and upward. The patch is wide at low spin and
// narrows as the wheel spins up; a wheel that skids forward under braking throws from a sliver.
// Water and mud (mode 2) splash sideways at 45 degrees either side of the wheel's path with its
// speed. The particles of one tick are spread along their paths over the tick, so a stream
// looks continuous at any frame rate.
#include "bike/bike_roost.h"

#include "bike/bike.h"
#include "bike/bike_terrain_contacts.h"
#include "bike/vec3.h"
#include "services/util/render_params.h"
#include "services/util/rng.h"
#include "services/util/sim_clock.h"
#include "services/util/sim_constants.h"
#include "world/roost.h"
#include "world/terrain.h"
#include "world/terrain_tiles.h"

#include <math.h>

const float SKID_ANGLE = (float)M_PI / 64;
const float FRONT_SPREAD = (float)M_PI / 8, REAR_SPREAD = (float)(2 * M_PI);
const float DIG_DEPTH_MAX = 0.1f; // ft
const float HALF_SQRT2 = 0.70710677f;

static float u24(void)
{
    return (float)(rng_next() & 0xFFFFFFu) * (1.0f / 16777216);
}

static float u31(void)
{
    return (float)((double)(rng_next() & 0x7FFFFFFFu) * (1.0 / 2147483648.0));
}

static Vec3 jitter(float randomize)
{
    float x = u24() - 0.5f, y = u24() - 0.5f, z = u24() - 0.5f;
    return scale(Vec3{x, y, z}, randomize);
}

// A unit vector across n (unit): the normalised part of v across n, or when v has none, any
// direction across n.
static Vec3 across(Vec3 n, Vec3 v)
{
    Vec3 t = sub(v, scale(n, dot(v, n)));
    float l2 = length2(t);
    if (l2 > 1e-12f)
        return scale(t, 1 / sqrtf(l2));
    Vec3 other = fabsf(n.x) < 0.9f ? Vec3{1, 0, 0} : Vec3{0, 0, 1};
    t = cross(n, other);
    return scale(t, 1 / sqrtf(length2(t)));
}

static void splash(const WheelContact *w, const RoostType *type, int n, float dig)
{
    Vec3 normal = vec3(w->normal), v = body_velocity(w->body);
    Vec3 vt = sub(v, scale(normal, dot(v, normal)));
    float l = sqrtf(length2(vt));
    // A wheel standing still has no path to splash along; any sideways direction will do, and
    // with no speed the drops only fall.
    Vec3 t = across(normal, vt), b = cross(normal, t);
    Vec3 plus = scale(add(normal, b), HALF_SQRT2 * l), minus = scale(sub(normal, b), HALF_SQRT2 * l);
    Vec3 point = vec3(w->point);
    for (int i = 0; i < n; i++) {
        Vec3 d = (((uint32_t)current_tick ^ (uint32_t)i) & 1u) == 0 ? plus : minus;
        Vec3 position = add(point, scale(d, (float)(i * PHYSICS_TICK / n)));
        Vec3 j = jitter(type->randomize);
        Vec3 velocity = scale(add(d, j), type->vscale * u31());
        float p[3], q[3];
        vec3_store(p, position);
        vec3_store(q, velocity);
        roost_spawn(p, q, dig, type);
    }
}

// The angle of tyre behind the contact that dirt leaves from.
static float spray_angle(const WheelContact *w, const RoostType *type, float spread)
{
    if (dot(body_velocity(w->body), vec3(w->velocity)) >= 0)
        return SKID_ANGLE;
    const dReal *omega = dBodyGetAngularVel(w->body);
    float s2 = length2(vec3(omega));
    float lo = type->slow_speed * type->slow_speed, hi = type->fast_speed * type->fast_speed;
    float f = hi > lo ? (s2 - lo) / (hi - lo) : (s2 >= lo ? 1.0f : 0.0f);
    f = f < 0 ? 0 : f > 1 ? 1 : f;
    float angle = type->slow_angle + (type->fast_angle - type->slow_angle) * f;
    return angle < spread ? angle : spread;
}

static void roost(const WheelContact *w, const RoostType *type, int n, float dig, float spread)
{
    if (length2(vec3(w->velocity)) < type->slip_threshold * type->slip_threshold)
        return;
    float angle = spray_angle(w, type, spread);
    Vec3 c = body_position(w->body), k = body_direction(w->body, {1, 0, 0});
    Vec3 r = sub(vec3(w->point), c);
    for (int i = 0; i < n; i++) {
        float theta = u24() * angle;
        // Turned by -theta about the axle: behind the patch for a wheel rolling forward.
        float cs = cosf(-theta), sn = sinf(-theta);
        Vec3 turned = add(add(scale(r, cs), scale(cross(k, r), sn)), scale(k, dot(k, r) * (1 - cs)));
        Vec3 p = add(c, turned);
        Vec3 u = body_point_velocity(w->body, p);
        Vec3 position = add(p, scale(u, (float)(i * PHYSICS_TICK / n)));
        Vec3 velocity = scale(add(u, jitter(type->randomize)), type->vscale);
        float a[3], b[3];
        vec3_store(a, position);
        vec3_store(b, velocity);
        roost_spawn(a, b, dig, type);
    }
}

void bike_roost_wheel(WheelContact *w, int simulated_here, int limit, float spread)
{
    if (!terrain || !terrain->heights)
        return;
    if (!simulated_here) {
        float point[3], normal[3], depth;
        if (contact_capsule_terrain(terrain, w, point, normal, &depth)) {
            vec3_store(w->point, vec3(point));
            vec3_store(w->normal, vec3(normal));
            w->depth = depth;
            vec3_store(w->velocity, body_point_velocity(w->body, vec3(point)));
        } else {
            w->depth = 0;
        }
    }
    if (!(w->depth > 0))
        return;
    const RoostType *slots = terrain->tile_roost[contact_tile_at(terrain, w->point)];
    float dig = fminf(w->depth, DIG_DEPTH_MAX);
    for (int s = 0; s < TERRAIN_ROOST_TYPES && slots[s].mode != 0; s++) {
        const RoostType *type = &slots[s];
        float whole = floorf(type->count);
        int n = (int)whole + (u31() < type->count - whole ? 1 : 0);
        n = n < limit ? n : limit;
        if (n <= 0)
            continue;
        if (type->mode == 2)
            splash(w, type, n, dig * type->dig);
        else if (type->mode == 1)
            roost(w, type, n, dig * type->dig, spread);
    }
}

void bike_roost(Bike *bike, int simulated_here)
{
    uint32_t m = (uint32_t)(roost_frequency < 0 ? 0 : roost_frequency > 1000 ? 1000 : roost_frequency);
    uint32_t k = m / 100 + ((rng_next() % 100) < m % 100 ? 1 : 0);
    if (k == 0)
        return;
    bike_roost_wheel(&bike->front_contact, simulated_here, (int)k, FRONT_SPREAD);
    bike_roost_wheel(&bike->rear_contact, simulated_here, (int)k, REAR_SPREAD);
}
