// Auto pilot drive. A robot keeps a path of points 32 ticks apart, taken from the lines it picks
// segment by segment: each pick weighs the planner's chains, how well the line starts where the
// path ends, and how recently it was picked. The seam between the path and a new line is bridged
// by a cubic Hermite curve. The bike heads for a target point that moves along the path as the
// bike nears it; the control law drives toward it, and when the bike stops making progress a
// simpler steering, then a push, then a jump of the target get it going again.
#include "race/autopilot_drive.h"

#include "bike/bike_controls.h"
#include "race/autopilot_control.h"
#include "race/autopilot_local.h"
#include "race/autopilot_plan.h"
#include "race/lines.h"
#include "race/race_start.h"
#include "race/timing.h"
#include "services/util/message.h"
#include "services/util/rng.h"

#include <math.h>
#include <string.h>

enum {
    PLAN_AHEAD_POINTS = 10, // plan when fewer points lie ahead of the target
    PATH_KEPT_BEHIND = 30,  // points kept behind the target
    PATH_LEAD_COPIES = 5,   // an empty path starts with this many copies of the first sample
    FIRST_TARGET_TICK = 3840,
    RIDER_AIDS = BIKE_STOP_WHEELIES | BIKE_FRONT_ANTILOCK | BIKE_REAR_ANTILOCK | BIKE_AUTO_SHIFT,
};

static const float RECENT_PICK = 3.0f; // s, a line picked within this loses its weight
static const float PUSH_AFTER = 19.0f; // s without a target advance
static const float JUMP_AFTER = 40.0f; // s
static const float PUSH_SPEED = 5.0f;  // ft/s

static float uniform(void)
{
    return (float)((double)(rng_next() & 0x7fffffffu) * (1.0 / 2147483648.0));
}

static LineSample *path_points(Bike *bike)
{
    return (LineSample *)bike->path.items;
}

static Vec3 frame_forward(const Bike *bike)
{
    return body_direction(bike->bodies[BODY_FRAME], {0, 0, -1});
}

float autopilot_path_progress(const Bike *bike)
{
    int target = bike->path_target < bike->path.count ? bike->path_target : bike->path.count;
    if (target <= 0)
        return 0;
    Vec3 position = body_position(bike->bodies[BODY_FRAME]);
    Vec3 forward = frame_forward(bike);
    const LineSample *points = (const LineSample *)bike->path.items;
    float before = 0, last = 0;
    bool has_before = false;
    int e = target - 1;
    for (int j = target - 1; j >= 0; j--) {
        float d = dot(sub(sample_position(&points[j]), position), forward);
        if (j < target - 1) {
            before = last;
            has_before = true;
        }
        last = d;
        e = j;
        if (d < 0)
            break;
    }
    float base = last < 0 ? (float)(e + 1) : 0;
    if (has_before && before > 0)
        return base + autopilot_clamp(-last / (before - last), 0, 1);
    return base;
}

void autopilot_launch(Bike *bike, float t)
{
    int crashed = autopilot_crashed(bike);
    float c = autopilot_clamp(4 * t, 0, 1);
    bike->clutch = c;
    if (4 * t < 0.75f) {
        bike_set_auto_shift(bike, 0);
        bike->gear = autopilot_gate_gear(bike);
    } else {
        bike_set_auto_shift(bike, 1);
    }
    bike->throttle = crashed ? 0 : 1;
    bike->dab = crashed ? 0 : 1 - c;
    bike->front_brake = bike->rear_brake = 0;
    bike->steer = 0;
}

// On the gate: feet down, clutch out, brakes on, the gate gear.
static void hold(Bike *bike, float throttle)
{
    int crashed = autopilot_crashed(bike);
    bike->dab = crashed ? 0 : 1;
    bike_set_auto_shift(bike, 0);
    bike->clutch = 0;
    bike->front_brake = bike->rear_brake = 1;
    bike->steer = 0;
    bike->gear = autopilot_gate_gear(bike);
    bike->throttle = crashed ? 0 : throttle;
}

static void stop(Bike *bike)
{
    bike->throttle = bike->clutch = bike->steer = 0;
    bike->front_brake = bike->rear_brake = 1;
    bike->dab = 1;
}

// Target advance: the next point once the bike is within reach of this one, unless that point
// lies back against the way the bike rides.
static void advance_target(Bike *bike)
{
    int t = bike->path_target;
    if (t < 0 || t >= bike->path.count)
        return;
    const LineSample *points = path_points(bike);
    Vec3 position = body_position(bike->bodies[BODY_FRAME]);
    float reach = bike->recovery_mode == 3 ? 30.0f : 60.0f;
    float dx = points[t].x - position.x, dz = points[t].z - position.z;
    float distance = hypotf(dx, dz);
    if (!(distance < reach))
        return;
    if (distance > 4 && t >= 1) {
        float ex = points[t].x - points[t - 1].x, ez = points[t].z - points[t - 1].z;
        Vec3 forward = frame_forward(bike);
        if (hypotf(ex, ez) > 1 && ex * forward.x + ez * forward.z < 0)
            return;
    }
    bike->path_target = t + 1;
    bike->path_target_tick = current_tick;
    if (t + 1 >= bike->path.count) {
        bike->path.count = 0;
        bike->path_target = 0;
    }
    if (bike->recovery_mode > 0)
        bike->recovery_mode--;
}

// How well a line's start carries on from the end of the path (0..10).
static float line_match(const Bike *bike, const AutopilotLine *line)
{
    if (line->count == 0)
        return 0;
    int n = bike->path.count;
    if (n < 3) {
        Vec3 d = sub(sample_position(&line->samples[0]), body_position(bike->bodies[BODY_FRAME]));
        float m = autopilot_clamp((100 - sqrtf(length2(d))) / 96, 0, 1);
        return m * m * m * 10;
    }
    if (line->count < 2)
        return 0;
    const LineSample *end = autopilot_point(bike, n - 1);
    float c[3];
    autopilot_circle_centre(c, end - 2, end - 1, end);
    float r0 = hypotf(end->x - c[0], end->z - c[2]);
    const LineSample *s0 = &line->samples[0], *s1 = &line->samples[1];
    float r1 = hypotf(s0->x - c[0], s0->z - c[2]);
    float r2 = hypotf(s1->x - c[0], s1->z - c[2]);
    float shape = autopilot_clamp((5 - fabsf(r0 - r1)) / 3.5f, 0, 1) *
                  autopilot_clamp((3 - fabsf(r2 - r1)) / 2, 0, 1);
    return autopilot_clamp((15 - (fabsf(end->speed) - fabsf(s0->speed))) / 5, 0, 1) * shape * shape *
           shape;
}

// The slot of the table segment to ride next.
static int pick_line(const Bike *bike, AutopilotLine *slots, int segment)
{
    float weights[LINES_PER_SEGMENT];
    autopilot_pick_weights(weights, segment, autopilot_strategy(bike));
    int pick = 0;
    float best = 0;
    for (int i = 0; i < LINES_PER_SEGMENT; i++) {
        if (slots[i].count == 0)
            continue; // an empty slot is never worth riding
        float since = (float)((current_tick - slots[i].last_pick_tick) * PHYSICS_TICK);
        float match = line_match(bike, &slots[i]);
        float score = weights[i] * autopilot_clamp(since / RECENT_PICK, 0, 1) + match;
        if (score > best) {
            best = score;
            pick = i;
        }
    }
    if (debug_level) {
        float since = (float)((current_tick - slots[pick].last_pick_tick) * PHYSICS_TICK);
        kova_log("auto pilot: picking %d score = %f match = %f last_picked = %f\n", pick,
                 weights[pick], line_match(bike, &slots[pick]), since);
    }
    return pick;
}

static void mark_picked(AutopilotLine *slots, int pick)
{
    const AutopilotLine *p = &slots[pick];
    slots[pick].last_pick_tick = current_tick;
    if (p->count == 0)
        return;
    const LineSample *end = &p->samples[p->count - 1];
    for (int i = 0; i < LINES_PER_SEGMENT; i++) {
        const AutopilotLine *other = &slots[i];
        if (other->count == 0)
            continue;
        const LineSample *e = &other->samples[other->count - 1];
        float dx = e->x - end->x, dy = e->y - end->y, dz = e->z - end->z;
        if (dx * dx + dy * dy + dz * dz < 9)
            slots[i].last_pick_tick = current_tick;
    }
}

void autopilot_append_line(Bike *bike, const AutopilotLine *line)
{
    if (line->count <= 0)
        return;
    if (bike->path_target > PATH_KEPT_BEHIND) {
        int drop = bike->path_target - PATH_KEPT_BEHIND;
        if (drop >= bike->path.count) {
            bike->path.count = 0;
        } else {
            memmove(path_points(bike), path_points(bike) + drop,
                    (size_t)(bike->path.count - drop) * sizeof(LineSample));
            bike->path.count -= drop;
        }
        bike->path_target = PATH_KEPT_BEHIND;
    }
    if (bike->path.count == 0)
        for (int i = 0; i < PATH_LEAD_COPIES; i++)
            kova_grow_array_append(&bike->path, &line->samples[0]);
    int n = bike->path.count;
    int a = n - PATH_LEAD_COPIES > bike->path_target ? n - PATH_LEAD_COPIES : bike->path_target;
    for (int i = 0; i < line->count; i++)
        kova_grow_array_append(&bike->path, &line->samples[i]); // a failed growth drops it
    if (a >= n || n >= bike->path.count)
        return;

    // The join: a cubic from point a to the line's first point, tangent to both ends.
    LineSample *points = path_points(bike);
    const LineSample p = points[a], q = points[n];
    if (p.speed < 0 || q.speed < 0)
        return; // a seam in the air keeps its points
    float k = (float)(n - a);
    Vec3 s, g0;
    if (a == 0) {
        s = body_position(bike->bodies[BODY_FRAME]);
        g0 = scale(frame_forward(bike), 7.5f * (float)n);
    } else {
        s = sample_position(&p);
        g0 = scale(sub(s, sample_position(&points[a - 1])), k);
    }
    Vec3 e = sample_position(&q);
    // A line of one sample has no direction at its start.
    Vec3 g1 = n + 1 < bike->path.count ? scale(sub(sample_position(&points[n + 1]), e), k)
                                       : Vec3{0, 0, 0};
    Vec3 c2 = sub(sub(scale(sub(e, s), 3), scale(g0, 2)), g1);
    Vec3 c3 = add(add(scale(sub(s, e), 2), g0), g1);
    for (int j = a + 1; j < n; j++) {
        float u = (float)(j - a) / k;
        Vec3 at = add(add(s, scale(g0, u)), add(scale(c2, u * u), scale(c3, u * u * u)));
        points[j].x = at.x;
        points[j].y = at.y;
        points[j].z = at.z;
        float blend = p.speed + (q.speed - p.speed) * u;
        if (blend < points[j].speed)
            points[j].speed = blend;
        points[j].lean = p.lean + (q.lean - p.lean) * u;
    }
}

static void plan(Bike *bike)
{
    if (bike->path_target < bike->path.count - PLAN_AHEAD_POINTS || !line_table || bike->finished)
        return;
    int segment = lines_table_segment(bike->plan_segment);
    AutopilotLine *slots = lines_segment_slots(segment);
    if (!slots)
        return;
    bool any = false;
    for (int i = 0; i < LINES_PER_SEGMENT; i++)
        any = any || slots[i].count > 0;
    if (!any)
        return;

    int pick = pick_line(bike, slots, segment);
    mark_picked(slots, pick);
    const AutopilotLine *line = &slots[pick];
    if (line->count == 0)
        return;
    int first = bike->plan_segment == 0;
    bike->followed_lines[((bike->plan_segment % 4) + 4) % 4] = line->id;
    bike->plan_segment++;
    autopilot_append_line(bike, line);

    if (first) {
        // The first target lies clear of the gate.
        const LineSample *points = path_points(bike);
        int target = bike->path.count;
        for (int i = 1; i < bike->path.count; i++) {
            Vec3 d = sub(sample_position(&points[i]), sample_position(&points[0]));
            if (length2(d) > 100) {
                target = i;
                break;
            }
        }
        bike->path_target = target;
        bike->path_target_tick = FIRST_TARGET_TICK;
    }
}

// The gate: revving in bursts until the gate is ready, then the throttle held open and the clutch
// dropped after the rider's reaction to the drop. 1 while the sequence has the controls.
static int start_sequence(Bike *bike)
{
    double now = current_tick * PHYSICS_TICK;
    double start = race_start_tick * PHYSICS_TICK;
    double ready = race_gate_ready_tick * PHYSICS_TICK;
    if (!(now < start + 5))
        return 0;
    float &r = bike->start_reaction;
    if (r == 0)
        r = 2 * uniform();
    if (now < ready) {
        if (r < 0) {
            hold(bike, 1);
            if (now > -r)
                r = (float)fmin(now + 2 + 0.5 * uniform(), ready);
        } else {
            hold(bike, 0);
            if (now > r)
                r = (float)-(now + 0.25 + 0.5 * uniform());
        }
        return 1;
    }
    if (r <= ready)
        r = (float)(ready + 0.125 + 0.375 * uniform());
    if (r < start) {
        if (now < r) {
            hold(bike, 0);
            return 1;
        }
        const Personality &p = personalities[bike->personality];
        r = (float)(start + p.reaction_min + (p.reaction_max - p.reaction_min) * uniform());
    }
    if (now < r) {
        hold(bike, 1);
        return 1;
    }
    if (now < r + 2) {
        autopilot_launch(bike, (float)(now - r));
        return 1;
    }
    return 0;
}

// Off the path: steer toward the target with a small lean at a modest speed; stuck for long,
// pushed toward it; lost for longer, the target jumps along the path.
static void recover(Bike *bike)
{
    if ((current_tick - bike->path_target_tick) * PHYSICS_TICK > JUMP_AFTER) {
        bike->recovery_mode = 3;
        bike->path_target = current_tick % bike->path.count;
        bike->path_target_tick = current_tick;
    }
    dBodyID frame = bike->bodies[BODY_FRAME];
    Vec3 p = sample_position(autopilot_point(bike, bike->path_target));
    int g = (int)autopilot_path_progress(bike);
    int jump = autopilot_air_stretch(bike, g);
    int crashed = autopilot_crashed(bike);

    if ((current_tick - bike->path_target_tick) * PHYSICS_TICK <= PUSH_AFTER) {
        float v = sqrtf(length2(body_velocity(frame)));
        const dReal *aw = dBodyGetAngularVel(frame);
        dVector3 w, local;
        dBodyVectorFromWorld(frame, aw[0], aw[1], aw[2], w);
        dBodyGetPosRelPoint(frame, p.x, p.y, p.z, local);
        float lean = bike_body_lean(frame);
        float x = (float)local[0], z = (float)local[2];
        float amplitude, speed = 15;
        if (v < 10) {
            amplitude = 1.0f / 6;
            bike->dab = 1;
            if (fabsf(lean) > amplitude)
                speed = 5;
        } else if (v < 20) {
            amplitude = 0.5f * (1.0f / 3 + (2.0f / 3) * (v - 10) / 10);
            bike->dab = 0;
        } else {
            amplitude = 0.5f;
            bike->dab = 0;
        }
        float s;
        if (fabsf(x) <= -z)
            s = z < 0 ? autopilot_clamp(0.5f * x / z, -amplitude, amplitude) : 0;
        else
            s = x >= 0 ? -amplitude : amplitude;
        if (-z < 4 * fabsf(x) || (jump >= 0 && jump < g + 8))
            bike->recovery_mode = 3;
        float e = autopilot_clamp(4 * (s - lean), -4, 4);
        bike->steer = autopilot_clamp(2 * ((float)w[2] - e), -1, 1);
        autopilot_speed_control(bike, v, speed);
        return;
    }

    // Stuck: the front wheel pulled toward the target with the bike half lifted.
    Vec3 wheel = body_position(bike->bodies[BODY_FRONT_WHEEL]);
    Vec3 away = sub(wheel, p);
    float len = sqrtf(length2(away));
    Vec3 velocity = len > 0 ? scale(away, -PUSH_SPEED / len) : Vec3{0, 0, 0};
    float target[3] = {velocity.x, velocity.y, velocity.z};
    bike_match_velocity(bike->bodies[BODY_FRONT_WHEEL], 2000, target);
    dBodyAddForce(frame, 0, 16 * bike->total_mass, 0);
    dJointID steering = bike->joints[JOINT_STEERING];
    float angle = (float)(dJointGetHingeAngle(steering) + dJointGetHingeAngleRate(steering));
    bike->steer = autopilot_clamp(-angle * 0.25f, -1, 1);
    bike->dab = crashed ? 0 : 1;
    bike->clutch = bike->throttle = 0;
    bike->front_brake = bike->rear_brake = 0;
}

// Whatever went wrong upstream, the dynamics never sees a control that is not a number.
static void keep_finite(Bike *bike)
{
    float *controls[] = {&bike->throttle, &bike->clutch, &bike->front_brake, &bike->rear_brake,
                         &bike->steer, &bike->dab, &bike->last_throttle};
    for (float *c : controls)
        if (!isfinite(*c))
            *c = 0;
}

static void drive(Bike *bike)
{
    bike->flags |= RIDER_AIDS;
    advance_target(bike);
    plan(bike);
    if (bike->path_target >= bike->path.count) {
        stop(bike);
        return;
    }
    if (start_sequence(bike))
        return;
    if (bike->recovery_mode == 0)
        autopilot_control(bike);
    else
        recover(bike);
}

void autopilot_drive(Bike *bike)
{
    if (bike->personality == 0)
        return;
    drive(bike);
    keep_finite(bike);
}

void autopilot_finish(Bike *bike)
{
    int end = bike->path.count - 1;
    int g = (int)autopilot_path_progress(bike);
    if (end < 0 || g > end)
        return;
    LineSample *points = path_points(bike);
    for (int j = g < 0 ? 0 : g; j <= end; j++) {
        float share = end > g ? (float)(end - j) / (float)(end - g) : 1.0f; // one point: the bike's
        points[j].speed *= 0.25f + 0.75f * share;
    }
}
