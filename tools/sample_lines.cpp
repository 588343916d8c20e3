// The auto pilot lines of "rabbithill", so that robots ride the sample track before anyone has
// taught them: runs of an imagined rider, cut into the segments between splitting gates the way
// the game records a rider's runs, and written through the game's own line file writer.
//
// The racing line is the course's centre line, except that the last quarter turn is taken on a
// tighter arc (80 ft instead of 100) so that the line is straight for a while before the finish
// line, which splits segments there: lines cut on a straight always fit the lines that follow.
// Each run leaves one of a few starting gates, bends onto the line along the pad, and rides
// three laps at a speed the bikes can hold: at most the skill's share of sqrt(grip x 32 x radius)
// in turns, its top speed on the straights, and what its acceleration and braking allow between,
// the first feet off the gate at half the acceleration so that the launch does not wheelie. Over
// a crest the speed is held below the one at which the ground's bend would throw the bike off.
// The frame follows the ground at its standing height and takes off where the ground drops away
// faster than it falls (the shortest hops are left to the suspension, the rest marked as air); a
// jump's take-off speed is the one that lands it softest, and its lip is ridden at that speed. Samples are taken every 32 ticks from the gate drop;
// the first lap gives the first-lap segments, the second lap the normal-lap ones. The
// statistics are untested.
#include "tools/sample_lines.h"

#include "platform/kova.h"
#include "race/lines.h"
#include "race/timing.h"
#include "services/files/file_layer.h"
#include "services/util/memory.h"
#include "services/util/sim_constants.h"
#include "tools/sample_gates.h"
#include "tools/sample_track.h"
#include "world/terrain.h"
#include "world/timing_gates.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

namespace {

const float grip = 0.85f;           // dirt's friction at speed
const float gravity = 32;           // ft/s²
const float frame_height = 1.7f;    // ft of a standing bike's frame above the ground
const float front_wheel_ahead = 2.4f; // ft from the frame to the front wheel's centre
const float last_turn_radius = 80;  // ft, the racing line's exit onto the start straight
const float pad_merge = 200;        // ft over which a start run bends onto the line
const int gate_wait_ticks = 1792;   // 14 s on the gate, the mean wait before the drop
const int sample_ticks = 32;
const int flight_ticks_min = 24;    // shorter hops (whoops, rollers) the suspension soaks up
const float crest_share = 0.65f;    // of the speed at which a crest throws the frame off the ground
const float crest_speed_min = 20;   // ft/s: the slowest a crest is taken
const int crest_span = 4;           // ft either side over which a crest's bend is measured
const float launch_accel_share = 0.5f; // of the skill's acceleration off the gate: no wheelie
const float launch_distance = 40;   // ft ridden at the gentle launch
const int laps_ridden = 3;
const float jump_lip_slope = 0.15f; // a take-off steeper than this is a jump's lip
const float jump_speed_min = 25;    // ft/s: no jump is worth crawling over
const int start_gates[] = {2, 9, 16, 23, 30, 37};
constexpr int START_VARIANTS = sizeof start_gates / sizeof start_gates[0];

struct Skill {
    const char *file;
    float turn_share; // of the grip's speed in turns
    float top_speed;  // ft/s
    float accel, brake; // ft/s²
};

const Skill skills[] = {
    {"lines_novice", 0.6f, 45, 6, 10},
    {"lines_amateur", 0.72f, 58, 8, 12},
    {"lines_expert", 0.85f, 70, 10, 14},
};

struct Point {
    float x, z;
    float kappa; // signed curvature, positive turning toward +z from +x
    float speed;
    float time; // s since the drop
};

// The racing line's pieces: the course's, with the last turn tightened and the straights on
// either side of it lengthened to meet it.
void racing_pieces(SampleCoursePiece out[SAMPLE_COURSE_PIECES], float start[2])
{
    memcpy(out, sample_course, sizeof sample_course);
    SampleCoursePiece &last = out[SAMPLE_COURSE_PIECES - 1];
    float shorter = last.radius - last_turn_radius;
    last.radius = last_turn_radius;
    out[SAMPLE_COURSE_PIECES - 2].length += shorter;
    out[0].length += shorter;
    start[0] = sample_course_start[0] - shorter;
    start[1] = sample_course_start[1];
}

// Points one foot apart along laps of the racing line, from distance from on.
void add_racing_line(std::vector<Point> &points, float from, int laps)
{
    SampleCoursePiece pieces[SAMPLE_COURSE_PIECES];
    float start[2];
    racing_pieces(pieces, start);
    float x = start[0], z = start[1], heading = 0, s = 0;
    for (int lap = 0; lap < laps; lap++)
        for (const SampleCoursePiece &p : pieces) {
            float length = p.radius > 0 ? p.radius * fabsf(p.turn) : p.length;
            int steps = (int)lroundf(length);
            float step = length / (float)steps;
            float kappa = p.radius > 0 ? (p.turn > 0 ? 1 : -1) / p.radius : 0;
            for (int i = 0; i < steps; i++) {
                heading += kappa * step * 0.5f;
                x += step * cosf(heading);
                z += step * sinf(heading);
                heading += kappa * step * 0.5f;
                s += step;
                if (s >= from)
                    points.push_back({x, z, kappa, 0, 0});
            }
        }
}

float smoothstep(float u)
{
    u = fminf(fmaxf(u, 0.0f), 1.0f);
    return u * u * (3 - 2 * u);
}

// From the starting gate's spot onto the line, then the laps.
std::vector<Point> run_path(int gate)
{
    std::vector<Point> points;
    float x0 = starting_gates_pos[gate][0], z0 = starting_gates_pos[gate][2];
    float line_z = sample_course_start[1];
    SampleCoursePiece pieces[SAMPLE_COURSE_PIECES];
    float start[2];
    racing_pieces(pieces, start);
    for (float d = 0; d < pad_merge; d += 1) {
        float z = line_z + (z0 - line_z) * (1 - smoothstep(d / pad_merge));
        points.push_back({x0 + d, z, 0, 0, 0});
    }
    add_racing_line(points, x0 + pad_merge - start[0], laps_ridden + 1);
    // The bend along the pad has its curvature from the points themselves.
    for (size_t i = 1; i + 1 < points.size() && points[i].x < x0 + pad_merge; i++) {
        const Point &a = points[i - 1], &b = points[i], &c = points[i + 1];
        float h0 = atan2f(b.z - a.z, b.x - a.x), h1 = atan2f(c.z - b.z, c.x - b.x);
        float ds = 0.5f * (hypotf(b.x - a.x, b.z - a.z) + hypotf(c.x - b.x, c.z - b.z));
        points[i].kappa = (h1 - h0) / ds;
    }
    return points;
}

// Speeds the skill holds along the points, from standing on the gate, no faster than cap, and
// the time at each.
void speed_profile(std::vector<Point> &points, const Skill &skill, const std::vector<float> &cap)
{
    size_t n = points.size();
    std::vector<float> limit(n), ds(n, 0);
    for (size_t i = 0; i < n; i++) {
        float k = 0; // the turn felt over a few feet either side
        for (int d = -4; d <= 4; d++) {
            long j = (long)i + d;
            if (j >= 0 && j < (long)n)
                k = fmaxf(k, fabsf(points[(size_t)j].kappa));
        }
        float turn = k > 0 ? skill.turn_share * sqrtf(grip * gravity / k) : skill.top_speed;
        limit[i] = fminf(fminf(skill.top_speed, turn), cap[i]);
        if (i > 0)
            ds[i] = hypotf(points[i].x - points[i - 1].x, points[i].z - points[i - 1].z);
    }
    points[0].speed = 0;
    float ridden = 0;
    for (size_t i = 1; i < n; i++) {
        ridden += ds[i];
        float accel = skill.accel * (ridden < launch_distance ? launch_accel_share : 1);
        points[i].speed = fminf(limit[i], sqrtf(points[i - 1].speed * points[i - 1].speed +
                                                2 * accel * ds[i]));
    }
    for (size_t i = n - 1; i-- > 1;)
        points[i].speed = fminf(points[i].speed, sqrtf(points[i + 1].speed * points[i + 1].speed +
                                                       2 * skill.brake * ds[i + 1]));
    points[0].time = 0;
    for (size_t i = 1; i < n; i++)
        points[i].time = points[i - 1].time + 2 * ds[i] / (points[i - 1].speed + points[i].speed);
}

struct Tick {
    size_t point; // the one last passed
    float x, z, y; // frame
    float heading, speed, kappa;
    bool air;
};

// The run tick by tick from the drop: where the frame is and whether it flies.
std::vector<Tick> ride(const std::vector<Point> &points, const Terrain *t)
{
    std::vector<Tick> ticks;
    size_t i = 0;
    float y = 0, vy = 0;
    bool air = false;
    for (int n = 0;; n++) {
        float time = (float)(n * PHYSICS_TICK);
        while (i + 1 < points.size() && points[i + 1].time <= time)
            i++;
        if (i + 1 >= points.size())
            break;
        const Point &a = points[i], &b = points[i + 1];
        float u = (time - a.time) / (b.time - a.time);
        Tick k;
        k.point = i;
        k.x = a.x + (b.x - a.x) * u;
        k.z = a.z + (b.z - a.z) * u;
        k.heading = atan2f(b.z - a.z, b.x - a.x);
        k.speed = a.speed + (b.speed - a.speed) * u;
        k.kappa = a.kappa;
        float ground = terrain_height(t, k.x, k.z);
        float dt = (float)PHYSICS_TICK;
        if (n == 0) {
            y = ground;
        } else if (air) {
            y += vy * dt - 0.5f * gravity * dt * dt;
            vy -= gravity * dt;
            if (y <= ground) {
                air = false;
                y = ground;
            }
        } else {
            float flying = y + vy * dt - 0.5f * gravity * dt * dt;
            if (ground < flying - 0.25f) {
                air = true;
                y = flying;
                vy -= gravity * dt;
            } else {
                vy = (ground - y) / dt;
                y = ground;
            }
        }
        k.y = y + frame_height;
        k.air = air;
        ticks.push_back(k);
    }
    // Hops too short to leave the suspension's travel count as riding on the ground.
    for (size_t s = 0; s < ticks.size();) {
        size_t e = s;
        while (e < ticks.size() && ticks[e].air)
            e++;
        if (e - s < (size_t)flight_ticks_min)
            for (size_t k = s; k < e; k++)
                ticks[k].air = false;
        s = e > s ? e : s + 1;
    }
    return ticks;
}

// How hard a jump off point p at speed v lands: the speed across the ground where the frame
// comes down, in ft/s.
float landing_impact(const std::vector<float> &ground, size_t p, float v)
{
    if (p < 3 || p + 2 >= ground.size())
        return 1e9f;
    float dt = (float)PHYSICS_TICK;
    float y = ground[p], vy = v * (ground[p] - ground[p - 3]) / 3;
    float s = (float)p;
    for (int n = 1; n < 1000; n++) {
        s += v * dt;
        y += vy * dt - 0.5f * gravity * dt * dt;
        vy -= gravity * dt;
        size_t i = (size_t)s;
        if (i + 2 >= ground.size())
            return 1e9f;
        float under = ground[i] + (ground[i + 1] - ground[i]) * (s - (float)i);
        if (y <= under && n > 4) {
            float slope = ground[i + 1] - ground[i];
            return fabsf(vy - v * slope) / sqrtf(1 + slope * slope);
        }
    }
    return 1e9f;
}

// Speeds over crests low enough that the ground's bend holds the bike down: where the ground
// bends over by c (1/ft), the frame leaves it at sqrt(gravity / c).
std::vector<float> crest_caps(const std::vector<float> &ground)
{
    size_t n = ground.size(), w = (size_t)crest_span;
    std::vector<float> bend(n, 0), cap(n, 1e9f);
    for (size_t i = w; i + w < n; i++)
        bend[i] = (2 * ground[i] - ground[i - w] - ground[i + w]) / (float)(w * w);
    for (size_t i = 0; i < n; i++) {
        float c = 0; // the sharpest bend the wheels roll over about here
        for (size_t j = i >= w ? i - w : 0; j <= i + w && j < n; j++)
            c = fmaxf(c, bend[j]);
        if (c > 0)
            cap[i] = fmaxf(crest_speed_min, crest_share * sqrtf(gravity / c));
    }
    return cap;
}

// The take-off speed of every long flight off a lip chosen so that it comes down along the
// landing: the fastest within 2 ft/s of the softest landing, never below half the speed the
// line had there. Speeds before a take-off are held to it.
std::vector<float> jump_caps(std::vector<Point> &points, const Skill &skill, const Terrain *t)
{
    size_t n = points.size();
    std::vector<float> ground(n);
    for (size_t i = 0; i < n; i++)
        ground[i] = terrain_height(t, points[i].x, points[i].z);
    std::vector<float> cap = crest_caps(ground), jump(n, 0);
    for (int pass = 0; pass < 4; pass++) {
        speed_profile(points, skill, cap);
        std::vector<Tick> ticks = ride(points, t);
        bool changed = false;
        for (size_t k = 1; k < ticks.size(); k++) {
            size_t p = ticks[k].point;
            if (!ticks[k].air || ticks[k - 1].air || jump[p])
                continue;
            if (p < 3 || ground[p] - ground[p - 3] < 3 * jump_lip_slope)
                continue; // rolled off a top, or bounced off a landing: the lip before decides
            float fastest = points[p].speed, slowest = fmaxf(jump_speed_min, 0.5f * fastest);
            float softest = 1e9f, best = fastest;
            for (float v = slowest; v <= fastest; v += 0.5f)
                softest = fminf(softest, landing_impact(ground, p, v));
            for (float v = slowest; v <= fastest; v += 0.5f)
                if (landing_impact(ground, p, v) <= softest + 2)
                    best = v;
            // The lip is ridden at the take-off speed, not at its crest's.
            for (size_t j = p >= 40 ? p - 40 : 0; j <= p + 8 && j < n; j++)
                if (!jump[j])
                    cap[j] = j + 8 >= p && j <= p ? best : fmaxf(cap[j], best);
            for (size_t j = p >= 8 ? p - 8 : 0; j <= p; j++)
                jump[j] = 1;
            changed = true;
        }
        if (!changed)
            break;
    }
    return cap;
}

bool wheel_through(const Tick &k, int index)
{
    int entry = timing_entry(index);
    if (entry < 0)
        return false;
    const TimingGate &g = timing_gates[entry % GATE_NO_SPLIT];
    float dx = k.x + front_wheel_ahead * cosf(k.heading) - g.centre[0];
    float dz = k.z + front_wheel_ahead * sinf(k.heading) - g.centre[2];
    return dx * dx + dz * dz <= g.radius * g.radius &&
           dx * g.direction[0] + dz * g.direction[2] >= 0;
}

struct Run {
    std::vector<std::vector<LineSample>> segments; // by segment index
    std::vector<int> split_ticks;                  // race clock at each splitting gate
};

// The run's samples by segment, as the game records them, and its splitting gates' ticks.
Run record(const std::vector<Tick> &ticks)
{
    Run run;
    int gates_passed = 0;
    for (size_t n = 0; n < ticks.size(); n++) {
        const Tick &k = ticks[n];
        if (n % sample_ticks == 0) {
            size_t s = (size_t)timing_segment_index(gates_passed);
            if (run.segments.size() <= s)
                run.segments.resize(s + 1);
            float speed = k.air ? -k.speed : k.speed;
            float lean = -atanf(k.speed * k.speed * k.kappa / gravity);
            run.segments[s].push_back({k.x, k.y, k.z, speed, lean});
        }
        if (wheel_through(k, gates_passed)) {
            int entry = timing_entry(gates_passed);
            if (entry < GATE_NO_SPLIT)
                run.split_ticks.push_back(gate_wait_ticks + (int)n);
            gates_passed++;
        }
    }
    return run;
}

// The run into slot variant of every table segment; 0 when it missed a gate.
int fill_table(const Run &run, int variant)
{
    int segments = line_table_segments;
    if ((int)run.split_ticks.size() < segments + 1 || (int)run.segments.size() < segments)
        return 0;
    for (int l = 0; l < segments; l++) {
        const std::vector<LineSample> &samples = run.segments[(size_t)l];
        AutopilotLine *line = &lines_segment_slots(lines_table_segment(l))[variant];
        lines_empty_slot(line);
        line->count = (int32_t)samples.size();
        line->samples = (LineSample *)mem_alloc(samples.size() * sizeof(LineSample));
        memcpy(line->samples, samples.data(), samples.size() * sizeof(LineSample));
        int from = l > 0 ? run.split_ticks[(size_t)l - 1] : 0;
        line->segment_ticks = run.split_ticks[(size_t)l] - from;
        line->two_segment_ticks = run.split_ticks[(size_t)l + 1] - from;
        line->id = ++line_id_counter;
    }
    return 1;
}

int write_skill(const char *track, const Skill &skill, const Terrain *t)
{
    lines_table_create(first_lap_splits + normal_lap_splits);
    int ok = 1;
    for (int v = 0; v < START_VARIANTS && ok; v++) {
        std::vector<Point> points = run_path(start_gates[v]);
        speed_profile(points, skill, jump_caps(points, skill, t));
        ok = fill_table(record(ride(points, t)), v);
    }
    size_t size = strlen(track) + strlen(skill.file) + 2;
    char *path = (char *)mem_alloc(size);
    snprintf(path, size, "%s/%s", track, skill.file);
    Stream *out = ok ? file_open(path, "wb") : nullptr;
    ok = out && file_close_written(out, lines_write(out), path);
    if (!ok)
        kova_log("Can't write the lines '%.900s'\n", path);
    free(path);
    lines_table_free();
    return ok;
}

} // namespace

int sample_write_lines(const char *folder)
{
    size_t size = strlen(folder) + sizeof SAMPLE_TRACK + 1;
    char *track = (char *)mem_alloc(size);
    snprintf(track, size, "%s/%s", folder, SAMPLE_TRACK);
    Terrain *t = (Terrain *)calloc(1, sizeof(Terrain));
    int ok = t && terrain_load(t, track);
    if (ok) {
        sample_gates_fill(t);
        for (const Skill &skill : skills)
            ok = ok && write_skill(track, skill, t);
        gates_free();
        terrain_free(t);
    }
    if (!ok)
        kova_log("Can't write the sample lines of '%.900s'\n", track);
    free(t);
    free(track);
    return ok;
}
