// Contacts between sphere-list shapes, and collisions between bikes.
//
// Every pair of spheres that overlaps becomes one soft contact at the middle of the overlap,
// with the smaller of the two spheres' friction, spring and damping. A wheel is met as a tube:
// for each sphere, the nearest point of the wheel's ring carries a sphere of the tube's radius.
//
// Between bikes, the first collision of a tick makes joints; a bike that already collided this
// tick meets the next one through clamped spring forces, so a pack of bikes does not stack
// joints on joints. A collision hands out crash immunity: the bike that ran into the other with
// its front, or both in a head-on, loses its balance for a while instead of falling off.
#include "bike/shape_contacts.h"

#include "bike/bike.h"
#include "bike/bike_step.h"
#include "bike/bike_terrain_contacts.h"
#include "bike/contact_geometry.h"
#include "bike/vec3.h"
#include "services/util/memory.h"
#include "services/util/sim_clock.h"
#include "services/util/sim_constants.h"
#include "world/shape.h"
#include "world/statues.h"
#include "world/track_loader.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

const float MAX_FORCE = 1000; // lb, of one sphere pair as forces
const float TUBE_MU = 1.0f, TUBE_KP = 25000, TUBE_KD = 2500;
const float OBJECT_CRASH_SPEED2 = 400; // (ft/s)^2
const float HEAD_ON_IMMUNITY = 192, RAMMER_IMMUNITY = 256;
// The widening of a bike's bound: far more than the rounding of the part tests' distances.
const float BOUND_SCALE = 1 + 1.0f / 1024, BOUND_MARGIN = 1.0f / 32;
enum { SHAPE_NEAR_MAX = 256 }; // spheres of a shape the pair test sorts out; larger take all
enum { STATUES_NEAR_MAX = 64 }; // statues near a bike held on the stack

static Vec3 point_velocity(dBodyID body, Vec3 p)
{
    return body ? body_point_velocity(body, p) : Vec3{0, 0, 0};
}

static void add_force(dBodyID body, Vec3 f, Vec3 p)
{
    if (body && dBodyIsEnabled(body))
        dBodyAddForceAtPos(body, f.x, f.y, f.z, p.x, p.y, p.z);
}

int contact_sphere_sphere(const ShapeSphere *a, dBodyID body_a, const ShapeSphere *b,
                          dBodyID body_b, int as_force, WheelContact *out)
{
    Vec3 ca = vec3(a->centre), d = sub(vec3(b->centre), ca);
    float ra = a->radius, rb = b->radius;
    float dist2 = length2(d), reach = ra + rb;
    if (!(dist2 < reach * reach))
        return 0;
    if (!body_a && !body_b)
        return 1;
    float dist = sqrtf(dist2);
    // Concentric spheres have no direction between them; push straight up.
    Vec3 n = dist > 0 ? scale(d, 1 / dist) : Vec3{0, 1, 0};
    float depth = reach - dist;
    Vec3 p = add(ca, scale(n, ra - depth / 2));
    if (out) {
        vec3_store(out->point, p);
        vec3_store(out->velocity, point_velocity(body_a, p));
        vec3_store(out->normal, n);
        out->depth = depth;
        memset(&out->feedback, 0, sizeof out->feedback);
    }
    float kp = fminf(a->spring, b->spring), kd = fminf(a->damping, b->damping);
    float mu = fminf(a->mu, b->mu);
    if (!as_force) {
        // A shape file may give a sphere neither spring nor damping; such a joint would be
        // infinitely soft and poison the world step.
        if (!(PHYSICS_TICK * kp + kd > 0))
            return 1;
        dContact contact;
        memset(&contact, 0, sizeof contact);
        contact_soft(&contact, kp, kd);
        contact.surface.mode |= dContactApprox1;
        contact.surface.mu = mu;
        vec3_store(contact.geom.pos, p);
        vec3_store(contact.geom.normal, n);
        contact.geom.depth = depth;
        if (body_b) {
            contact_add(&contact, body_b, body_a);
        } else {
            // The world is always the second body: a pushed away from b.
            vec3_store(contact.geom.normal, scale(n, -1));
            contact_add(&contact, body_a, nullptr);
        }
        return 1;
    }
    Vec3 va = point_velocity(body_a, p), vb = point_velocity(body_b, p);
    float f = dot(sub(va, vb), n) * kd + depth * kp;
    f = f < -MAX_FORCE ? -MAX_FORCE : f > MAX_FORCE ? MAX_FORCE : f;
    add_force(body_b, scale(n, f), p);
    add_force(body_a, scale(n, -f), p);
    return 1;
}

// The squared distance from p to the box low..high (0 inside); NaN for a NaN anywhere.
static float box_gap2(const float low[3], const float high[3], const float p[3])
{
    float gap2 = 0;
    for (int k = 0; k < 3; k++) {
        float below = low[k] - p[k], above = p[k] - high[k];
        float gap = below > 0 ? below : above > 0 ? above : 0;
        gap2 += gap * gap;
    }
    return gap2;
}

// Whether two placed copies' boxes are apart by far more than the rounding of the sphere tests,
// so that no sphere of one can overlap one of the other; never for a cached shape, whose
// spheres are not placed, nor while culling is off.
static bool boxes_apart(const Shape *a, const Shape *b)
{
    if (!contact_culling || !a->source || !b->source)
        return false;
    for (int k = 0; k < 3; k++)
        if (a->placed_low[k] - b->placed_high[k] > BOUND_MARGIN ||
            b->placed_low[k] - a->placed_high[k] > BOUND_MARGIN)
            return true;
    return false;
}

// Whether a placed copy's box lies farther than reach from centre, by the same margin.
static bool box_beyond(const Shape *shape, Vec3 centre, float reach)
{
    if (!contact_culling || !shape->source)
        return false;
    const float c[3] = {centre.x, centre.y, centre.z};
    float far = reach + BOUND_MARGIN;
    return box_gap2(shape->placed_low, shape->placed_high, c) > far * far;
}

// The spheres of shape that may reach those of other, placed round centre, in order into near;
// their count. All of them (near not written) when culling is off, when other is not placed
// (a cached shape's spheres are not round its position) or shape has more than near holds.
static int32_t near_spheres(const Shape *shape, const Shape *other, const float centre[3],
                            int16_t near[SHAPE_NEAR_MAX])
{
    if (!contact_culling || !other->source || shape->count > SHAPE_NEAR_MAX)
        return shape->count;
    Vec3 c = vec3(centre);
    int32_t n = 0;
    float widened = other->bounding_radius * BOUND_SCALE + BOUND_MARGIN;
    for (int32_t i = 0; i < shape->count; i++) {
        const ShapeSphere *s = &shape->spheres[i];
        float r = widened + s->radius;
        if (!(length2(sub(vec3(s->centre), c)) >= r * r))
            near[n++] = (int16_t)i;
    }
    return n;
}

int contact_shape_shape(Shape *a, dBodyID body_a, const float position_a[3],
                        const float rotation_a[9], Shape *b, dBodyID body_b,
                        const float position_b[3], const float rotation_b[9], int as_force)
{
    float reach = a->bounding_radius + b->bounding_radius;
    if (!(length2(sub(vec3(position_b), vec3(position_a))) < reach * reach))
        return 0;
    if (as_force == CONTACT_PROBE)
        body_a = body_b = nullptr;
    // Only the spheres of each within reach of the other's bound can overlap, and none at all
    // when the boxes of the two are apart: the pairs left out would all miss, so the joints and
    // their order are the same.
    shape_place(a, position_a, rotation_a);
    shape_place(b, position_b, rotation_b);
    if (boxes_apart(a, b))
        return 0;
    int16_t near_a[SHAPE_NEAR_MAX], near_b[SHAPE_NEAR_MAX];
    int32_t na = near_spheres(a, b, position_b, near_a);
    if (na == 0)
        return 0;
    int32_t nb = near_spheres(b, a, position_a, near_b);
    int touched = 0, acting = 0;
    for (int32_t ia = 0; ia < na; ia++) {
        const ShapeSphere *sa = &a->spheres[na == a->count ? ia : near_a[ia]];
        for (int32_t jb = 0; jb < nb; jb++) {
            // Past the cap the pair only reports: big or many spheres must not flood the step.
            bool spare = acting < SHAPE_PAIR_MAX_CONTACTS;
            int hit = contact_sphere_sphere(sa, spare ? body_a : nullptr,
                                            &b->spheres[nb == b->count ? jb : near_b[jb]],
                                            spare ? body_b : nullptr, as_force, nullptr);
            if (hit && as_force == CONTACT_PROBE)
                return 1;
            acting += hit;
            touched |= hit;
        }
    }
    return touched;
}

int contact_shape_wheel(Shape *shape, dBodyID body, const float position[3],
                        const float rotation[9], WheelContact *w, int as_force)
{
    Vec3 c = body_position(w->body);
    float reach = w->ring_radius + w->tube_radius + shape->bounding_radius;
    if (!(length2(sub(c, vec3(position))) < reach * reach))
        return 0;
    float centre[3], axis[3];
    vec3_store(centre, c);
    vec3_store(axis, sub(body_point(w->body, vec3(w->axle)), c));
    shape_place(shape, position, rotation);
    if (box_beyond(shape, c, w->ring_radius + w->tube_radius))
        return 0;
    bool probe = as_force == CONTACT_PROBE;
    dBodyID wheel_body = probe ? nullptr : w->body;
    if (probe)
        body = nullptr;
    WheelContact best, scratch;
    best.depth = 0;
    int touched = 0, acting = 0;
    for (int32_t i = 0; i < shape->count; i++) {
        bool spare = acting < SHAPE_PAIR_MAX_CONTACTS;
        ShapeSphere tube;
        ring_closest_point(tube.centre, centre, axis, w->ring_radius, shape->spheres[i].centre);
        tube.radius = w->tube_radius;
        tube.mu = TUBE_MU;
        tube.spring = TUBE_KP;
        tube.damping = TUBE_KD;
        if (!contact_sphere_sphere(&tube, spare ? wheel_body : nullptr, &shape->spheres[i],
                                   spare ? body : nullptr, as_force, &scratch))
            continue;
        if (probe)
            return 1;
        acting++;
        if (spare && (!touched || scratch.depth > best.depth))
            best = scratch; // past the cap scratch is not written
        touched = 1;
    }
    if (touched && w->depth == 0 && !probe) {
        memcpy(w->point, best.point, sizeof w->point);
        memcpy(w->velocity, best.velocity, sizeof w->velocity);
        memcpy(w->normal, best.normal, sizeof w->normal);
        w->depth = best.depth;
        w->feedback = best.feedback;
    }
    return touched;
}

namespace {
// The bike's shaped parts in the order a shape meets them.
struct PartTest {
    Shape *Bike::*shape;
    int body;
    int bit;
    bool front; // left out by skip_front
};
} // namespace

const PartTest shape_parts[] = {
    {&Bike::frame_shape, BODY_FRAME, PART_FRAME, false},
    {&Bike::fork_upper_shape, BODY_FORK_UPPER, PART_FORK_UPPER, true},
    {&Bike::fork_lower_shape, BODY_FORK_LOWER, PART_FORK_LOWER, true},
    {&Bike::swingarm_shape, BODY_SWINGARM, PART_SWINGARM, false},
    {&Bike::rider_shape, BODY_RIDER, PART_RIDER, false},
};

namespace {
// Every shape of a bike and its body.
struct BikeShape {
    Shape *Bike::*shape;
    int body;
};
} // namespace

const BikeShape bike_shapes[] = {
    {&Bike::front_wheel_shape, BODY_FRONT_WHEEL}, {&Bike::rear_wheel_shape, BODY_REAR_WHEEL},
    {&Bike::frame_shape, BODY_FRAME},             {&Bike::fork_upper_shape, BODY_FORK_UPPER},
    {&Bike::fork_lower_shape, BODY_FORK_LOWER},   {&Bike::swingarm_shape, BODY_SWINGARM},
    {&Bike::rider_shape, BODY_RIDER},
};

static bool moving(const Bike *b)
{
    return length2(body_velocity(b->bodies[BODY_FRAME])) >= BIKE_STOPPED_SPEED * BIKE_STOPPED_SPEED;
}

static void raise_immunity(Bike *b, float ticks)
{
    if (moving(b))
        b->crash_immunity = fmaxf(b->crash_immunity, ticks);
}

namespace {
// The poses of a bike's shaped parts, in the order of shape_parts: the bodies stand still
// while the collisions of a tick are found, so one reading serves every test.
struct PartPoses {
    float position[sizeof shape_parts / sizeof shape_parts[0]][3];
    float rotation[sizeof shape_parts / sizeof shape_parts[0]][9];
};
} // namespace

static void pose_parts(const Bike *b, PartPoses *poses)
{
    int k = 0;
    for (const PartTest &part : shape_parts) {
        if (b->*part.shape)
            body_pose(b->bodies[part.body], poses->position[k], poses->rotation[k]);
        k++;
    }
}

static int collide_shape_posed(Bike *b, const PartPoses *poses, Shape *shape, dBodyID body,
                               const float position[3], const float rotation[9], int as_force,
                               int skip_front)
{
    int bits = 0;
    if (!skip_front &&
        contact_shape_wheel(shape, body, position, rotation, &b->front_contact, as_force))
        bits |= PART_FRONT_WHEEL;
    if (contact_shape_wheel(shape, body, position, rotation, &b->rear_contact, as_force))
        bits |= PART_REAR_WHEEL;
    int k = 0;
    for (const PartTest &part : shape_parts) {
        Shape *own = b->*part.shape;
        int at = k++;
        if (!own || (skip_front && part.front))
            continue;
        if (contact_shape_shape(own, b->bodies[part.body], poses->position[at],
                                poses->rotation[at], shape, body, position, rotation, as_force))
            bits |= part.bit;
    }
    return bits;
}

// One of a's parts against bike b, whose bound and part poses are given: the part's shape at
// its body's pose. A part clear of the bound meets none of b's parts.
static int part_against_bike(Bike *b, const BikeBound *bound, const PartPoses *poses,
                             Shape *shape, dBodyID body, int as_force, int skip)
{
    float position[3], rotation[9];
    body_pose(body, position, rotation);
    if (!bike_bound_meets(bound, position, shape->bounding_radius))
        return 0;
    return collide_shape_posed(b, poses, shape, body, position, rotation, as_force, skip);
}

int bike_collide_shape(Bike *b, Shape *shape, dBodyID body, const float position[3],
                       const float rotation[9], int as_force, int skip_front)
{
    PartPoses poses;
    pose_parts(b, &poses);
    return collide_shape_posed(b, &poses, shape, body, position, rotation, as_force, skip_front);
}

void bike_bound(const Bike *b, BikeBound *out)
{
    Vec3 centre = body_position(b->bodies[BODY_FRAME]);
    float radius = 0;
    Vec3 low = centre, high = centre;
    bool finite = vec3_finite(centre);
    auto reach = [&](dBodyID body, float r) {
        Vec3 p = body_position(body);
        finite = finite && vec3_finite(p) && isfinite(r);
        radius = fmaxf(radius, sqrtf(length2(sub(p, centre))) + r);
        float widened = r * BOUND_SCALE + BOUND_MARGIN;
        low = {fminf(low.x, p.x - widened), fminf(low.y, p.y - widened),
               fminf(low.z, p.z - widened)};
        high = {fmaxf(high.x, p.x + widened), fmaxf(high.y, p.y + widened),
                fmaxf(high.z, p.z + widened)};
    };
    const WheelContact *wheels[] = {&b->front_contact, &b->rear_contact};
    for (const WheelContact *w : wheels)
        reach(w->body, w->ring_radius + w->tube_radius);
    for (const BikeShape &part : bike_shapes)
        if (Shape *shape = b->*part.shape)
            reach(b->bodies[part.body], shape->bounding_radius);
    vec3_store(out->centre, centre);
    // fmaxf and fminf pass over a NaN: one anywhere makes the bound meet everything instead.
    out->radius = finite ? radius * BOUND_SCALE + BOUND_MARGIN : NAN;
    vec3_store(out->low, finite ? low : Vec3{-INFINITY, -INFINITY, -INFINITY});
    vec3_store(out->high, finite ? high : Vec3{INFINITY, INFINITY, INFINITY});
}

void bike_bound_tighten(const Bike *b, BikeBound *bound)
{
    if (isnan(bound->radius)) // the bound meets everything
        return;
    Vec3 low = vec3(bound->centre), high = low;
    auto cover = [&](Vec3 from, Vec3 to) {
        Vec3 margin = {BOUND_MARGIN, BOUND_MARGIN, BOUND_MARGIN};
        from = sub(from, margin);
        to = add(to, margin);
        low = {fminf(low.x, from.x), fminf(low.y, from.y), fminf(low.z, from.z)};
        high = {fmaxf(high.x, to.x), fmaxf(high.y, to.y), fmaxf(high.z, to.z)};
    };
    // A wheel's tube round its ring, the circle about the axle: thin along the axle.
    const WheelContact *wheels[] = {&b->front_contact, &b->rear_contact};
    for (const WheelContact *w : wheels) {
        Vec3 p = body_position(w->body);
        float axis[3], reach[3];
        vec3_store(axis, sub(body_point(w->body, vec3(w->axle)), p));
        float along2 = axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2];
        for (int k = 0; k < 3; k++) {
            float across = along2 > 0 ? sqrtf(fmaxf(0.0f, 1 - axis[k] * axis[k] / along2)) : 1;
            reach[k] = (w->ring_radius * across + w->tube_radius) * BOUND_SCALE;
        }
        cover(sub(p, vec3(reach)), add(p, vec3(reach)));
    }
    for (const BikeShape &part : bike_shapes) {
        Shape *shape = b->*part.shape;
        if (!shape)
            continue;
        if (shape->source) {
            if (shape->count > 0) {
                float position[3], rotation[9], from[3], to[3];
                body_pose(b->bodies[part.body], position, rotation);
                shape_box(shape, position, rotation, from, to);
                cover(vec3(from), vec3(to));
            }
            continue;
        }
        Vec3 p = body_position(b->bodies[part.body]);
        float r = shape->bounding_radius * BOUND_SCALE;
        cover(sub(p, {r, r, r}), add(p, {r, r, r}));
    }
    // A part not finite leaves the box as it was: the wider one still holds.
    if (!vec3_finite(low) || !vec3_finite(high))
        return;
    float tight_low[3], tight_high[3];
    vec3_store(tight_low, low);
    vec3_store(tight_high, high);
    for (int k = 0; k < 3; k++) {
        bound->low[k] = fmaxf(bound->low[k], tight_low[k]);
        bound->high[k] = fminf(bound->high[k], tight_high[k]);
    }
}

bool bike_bound_meets(const BikeBound *bound, const float centre[3], float radius)
{
    if (!contact_culling)
        return true;
    float reach = bound->radius + radius;
    if (length2(sub(vec3(centre), vec3(bound->centre))) >= reach * reach)
        return false;
    // The sphere against the box.
    return !(box_gap2(bound->low, bound->high, centre) >= radius * radius);
}

bool bike_bounds_meet(const BikeBound *a, const BikeBound *b)
{
    if (!contact_culling)
        return true;
    for (int k = 0; k < 3; k++)
        if (a->low[k] > b->high[k] || b->low[k] > a->high[k])
            return false;
    return bike_bound_meets(a, b->centre, b->radius);
}

int bike_collide_object(Bike *b, Shape *shape, dBodyID body, const float position[3],
                        const float rotation[9])
{
    int bits = bike_collide_shape(b, shape, body, position, rotation, 0, 0);
    if ((bits & PART_RIDER) && b->crash_timer == 0) {
        Vec3 v = body_velocity(b->bodies[BODY_RIDER]);
        if (body)
            v = sub(v, body_velocity(body));
        if (length2(v) > OBJECT_CRASH_SPEED2 && b->crash_timer < 1 && b->crash_immunity >= 0)
            bike_crash(b);
    }
    return bits;
}

int bike_collide_bike(Bike *a, Bike *b, int skip_other_front)
{
    BikeBound bound;
    bike_bound(b, &bound);
    return bike_collide_bike_bounded(a, b, &bound, skip_other_front);
}

// a's parts against b, acting as mode says: the bits of b's parts that touched, and in front
// those of a's front wheel and lower fork that did.
static int parts_against_bike(Bike *a, Bike *b, const BikeBound *bound, int skip_other_front,
                              int mode, int *front_out)
{
    const struct {
        Shape *shape;
        int body;
        int skip;
        bool front_hit;
    } parts[] = {
        {a->front_wheel_shape, BODY_FRONT_WHEEL, 0, true},
        {a->rear_wheel_shape, BODY_REAR_WHEEL, skip_other_front, false},
        {a->frame_shape, BODY_FRAME, skip_other_front, false},
        {a->fork_upper_shape, BODY_FORK_UPPER, 0, false},
        {a->fork_lower_shape, BODY_FORK_LOWER, 0, true},
        {a->swingarm_shape, BODY_SWINGARM, skip_other_front, false},
        {a->rider_shape, BODY_RIDER, skip_other_front, false},
    };
    PartPoses poses;
    pose_parts(b, &poses);
    int hit = 0, front = 0;
    for (const auto &part : parts) {
        if (!part.shape)
            continue;
        int bits = part_against_bike(b, bound, &poses, part.shape, a->bodies[part.body], mode,
                                     part.skip);
        hit |= bits;
        if (bits && part.front_hit)
            front |= part.body == BODY_FRONT_WHEEL ? PART_FRONT_WHEEL : PART_FORK_LOWER;
        if (bits && mode == CONTACT_PROBE)
            break;
    }
    *front_out = front;
    return hit;
}

bool bike_bikes_touch(Bike *a, Bike *b, const BikeBound *bound)
{
    int front;
    return parts_against_bike(a, b, bound, 0, CONTACT_PROBE, &front) != 0;
}

void bike_place_shapes(const Bike *b)
{
    for (const BikeShape &part : bike_shapes) {
        Shape *shape = b->*part.shape;
        if (!shape)
            continue;
        float position[3], rotation[9];
        body_pose(b->bodies[part.body], position, rotation);
        shape_place(shape, position, rotation);
    }
}

int bike_collide_bike_bounded(Bike *a, Bike *b, const BikeBound *bound, int skip_other_front)
{
    int as_force = a->last_bike_collision_tick == current_tick ||
                   b->last_bike_collision_tick == current_tick;
    int front;
    int hit = parts_against_bike(a, b, bound, skip_other_front, as_force, &front);
    if (!hit)
        return 0;
    const int front_bits = PART_FRONT_WHEEL | PART_FORK_LOWER;
    if (front & hit) {
        raise_immunity(a, HEAD_ON_IMMUNITY);
        raise_immunity(b, HEAD_ON_IMMUNITY);
    } else if (!front && (hit & front_bits)) {
        raise_immunity(b, RAMMER_IMMUNITY);
    } else if (front) {
        raise_immunity(a, RAMMER_IMMUNITY);
    }
    a->last_bike_collision_tick = b->last_bike_collision_tick = current_tick;
    memset(a->followed_lines, 0, sizeof a->followed_lines);
    memset(b->followed_lines, 0, sizeof b->followed_lines);
    return hit;
}

int bike_collide_remote(Bike *bike)
{
    (void)bike;
    return 0;
}

void statue_collide_bike(Bike *bike)
{
    BikeBound bound{};
    if (bike && bike->bodies[BODY_FRAME])
        bike_bound(bike, &bound);
    statue_collide_bike_bounded(bike, &bound);
}

void statue_collide_bike_bounded(Bike *bike, const BikeBound *bound)
{
    if (!bike)
        return;
    // The near statues, then room for those touched; a crowd of statues goes on the heap.
    int32_t held[2 * STATUES_NEAR_MAX], *lists = held;
    int count = bike->bodies[BODY_FRAME] ? statue_near_bike(bike, bound, held, STATUES_NEAR_MAX)
                                         : 0;
    if (count > STATUES_NEAR_MAX) {
        lists = (int32_t *)mem_alloc(2 * (size_t)count * sizeof(int32_t));
        statue_near_bike(bike, bound, lists, count);
    }
    int hits = statue_collide_listed(bike, lists, count, lists + count);
    statues_touched_now(lists + count, hits);
    if (lists != held)
        free(lists);
}

void statues_touched_now(const int32_t *touched, int count)
{
    for (int k = 0; k < count; k++)
        ((Statue *)statues.items)[touched[k]].last_contact = current_tick;
}

int statue_near_bike(const Bike *bike, const BikeBound *bound, int32_t *near, int max)
{
    const dReal *p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    const int32_t *listed = nullptr;
    int count = statue_grid_query((float)p[0], (float)p[2], &listed);
    Statue *all = (Statue *)statues.items;
    int n = 0;
    for (int k = 0; k < count; k++) {
        if (listed[k] < 0 || listed[k] >= statues.count)
            continue;
        Statue *s = &all[listed[k]];
        if (!s->shape)
            continue;
        const float position[3] = {s->x, s->y, s->z};
        if (!bike_bound_meets(bound, position, s->shape->bounding_radius))
            continue;
        shape_place(s->shape, position, statue_collision_rotation(s));
        if (n < max)
            near[n] = listed[k];
        n++;
    }
    return n;
}

int statue_collide_listed(Bike *bike, const int32_t *near, int count, int32_t *touched)
{
    bike_terrain_contacts(bike);
    if (!bike->bodies[BODY_FRAME])
        return 0;
    Statue *all = (Statue *)statues.items;
    int hits = 0;
    for (int k = 0; k < count; k++) {
        Statue *s = &all[near[k]];
        const float position[3] = {s->x, s->y, s->z};
        if (bike_collide_object(bike, s->shape, nullptr, position, statue_collision_rotation(s)))
            touched[hits++] = near[k];
    }
    return hits;
}
