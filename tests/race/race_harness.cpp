// The headless race harness.
#include "tests/race/race_harness.h"
#include "tests/race/race_cleanup.h"

#include "bike/bike_terrain_contacts.h"
#include "race/race_tick.h"
#include "services/files/file_layer.h"
#include "services/files/file_test.h"
#include "shell/settings.h"
#include "tools/sample_gates.h"
#include "tools/sample_lines.h"
#include "tools/sample_track.h"
#include "world/terrain.h"
#include "world/track_loader.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

namespace {

// The sample track's course as the data tool lays it: from (190, 130) heading +x, straights and
// arcs (turn > 0 to the left, toward +z when heading +x).
struct Piece {
    // A straight has radius 0 and uses length; an arc leaves length 0 and gets it from radius
    // times turn, in radians.
    float length, radius, turn;
};
const float PI = 3.14159265f;
// The turns add up to one full circle to the left and the lengths bring the line back to its
// start, so changing one piece means balancing it with others.
const Piece COURSE[] = {
    {610, 0, 0}, {0, 120, PI},  {470, 0, 0}, {0, 120, -PI},     {450, 0, 0},
    {0, 120, PI}, {530, 0, 0}, {0, 160, PI / 2}, {460, 0, 0}, {0, 100, PI / 2},
};
const float COURSE_START_X = 190, COURSE_START_Z = 130;
const float FIRST_HAIRPIN_FROM = 610, FIRST_HAIRPIN_TO = 610 + 120 * PI; // ft along the line

} // namespace

std::vector<CoursePoint> course_centre_line()
{
    std::vector<CoursePoint> points;
    float x = COURSE_START_X, z = COURSE_START_Z, heading = 0; // radians from +x toward +z
    points.push_back({x, z});
    for (const Piece &p : COURSE) {
        float length = p.radius > 0 ? p.radius * fabsf(p.turn) : p.length;
        // Whole steps of about one foot: a hairpin of 120 * PI = 376.99 ft gets 377 steps.
        // race_path() relies on this to use an index as a distance in feet.
        int steps = (int)lroundf(length);
        for (int i = 0; i < steps; i++) {
            float step = length / (float)steps;
            // Half the turn comes before the move and half after, so each step runs along the
            // chord of its arc. Turning fully on one side would shift the arcs and the loop would
            // not close.
            if (p.radius > 0)
                heading += (p.turn > 0 ? 1 : -1) * step / p.radius * 0.5f;
            x += step * cosf(heading);
            z += step * sinf(heading);
            if (p.radius > 0)
                heading += (p.turn > 0 ? 1 : -1) * step / p.radius * 0.5f;
            points.push_back({x, z});
        }
    }
    points.pop_back(); // the last point is the first again
    return points;
}

bool ScriptedRider::done() const
{
    // Written as a sum because size() - 1 would wrap round for an empty path. Paths of no points
    // or one count as done.
    return segment + 1 >= path.size();
}

void ScriptedRider::carry(Bike *bike)
{
    const dReal *f = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    // The first call records each body's place and rotation relative to the standing bike. Later
    // calls reuse them, so the bike moves as one rigid piece and does not turn with the path.
    if (!started) {
        started = true;
        for (int i = 0; i < BIKE_BODIES; i++) {
            const dReal *p = dBodyGetPosition(bike->bodies[i]);
            for (int k = 0; k < 3; k++)
                offsets[i][k] = (float)(p[k] - f[k]);
            memcpy(rotations[i], dBodyGetRotation(bike->bodies[i]), sizeof(dMatrix3));
        }
        clearance = (float)f[1] - bike_terrain_height(terrain, (float)f[0], (float)f[2]);
    }
    travelled += speed * (float)PHYSICS_TICK;
    float length = 0;
    // One tick may pass several points, as they lie about a foot apart. segment_start is the
    // distance ridden up to the current segment's first point.
    while (!done()) {
        const CoursePoint &a = path[segment], &b = path[segment + 1];
        length = hypotf(b.x - a.x, b.z - a.z);
        if (travelled <= segment_start + length)
            break;
        segment_start += length;
        segment++;
    }
    // Past the end the bodies are no longer placed, and the bike is left to the physics.
    if (done())
        return;
    const CoursePoint &a = path[segment], &b = path[segment + 1];
    // Two equal points make a segment of length 0, which must not be divided by.
    float u = length > 0 ? (travelled - segment_start) / length : 0;
    float x = a.x + u * (b.x - a.x), z = a.z + u * (b.z - a.z);
    float y = bike_terrain_height(terrain, x, z) + clearance;
    float vx = length > 0 ? (b.x - a.x) / length * speed : 0;
    float vz = length > 0 ? (b.z - a.z) / length * speed : 0;
    for (int i = 0; i < BIKE_BODIES; i++) {
        dBodyID body = bike->bodies[i];
        dBodySetPosition(body, x + offsets[i][0], y + offsets[i][1], z + offsets[i][2]);
        dBodySetRotation(body, rotations[i]);
        // The velocity follows the segment in x and z. It has no vertical part, though the height
        // is set from the terrain on each tick.
        dBodySetLinearVel(body, vx, 0, vz);
        dBodySetAngularVel(body, 0, 0, 0);
    }
}

RaceHarness::RaceHarness() : centre(course_centre_line())
{
    std::string data = world.folder + "/data";
    if (!sample_write_track(data.c_str()) || !sample_write_gates(data.c_str()))
        fprintf(stderr, "the sample track was not written\n");
    file_layer_reset();
    ids[0] = SAMPLE_TRACK;
    // One list serves as ids and names. It lives in this object, so the destructor has to clear
    // both pointers.
    track_ids = track_names = ids;
    track_count = 1;
    track_choice.index = 0;
    current_tick = 0;
}

RaceHarness::~RaceHarness()
{
    // Bikes and track go first, while the track list they were started from is still in place.
    race_test_cleanup();
    track_ids = track_names = nullptr;
    track_count = 0;
}

bool RaceHarness::sample_lines()
{
    std::string data = world.folder + "/data";
    return sample_write_lines(data.c_str()) != 0;
}

int RaceHarness::start(const std::vector<std::pair<int, int>> &gate_choices, int duration_ticks,
                       int laps, int skill)
{
    // Slots not named in gate_choices stay empty, and a slot named twice keeps its last choice.
    // Slots must lie below MAX_RIDERS.
    int gates[MAX_RIDERS];
    for (int &g : gates)
        g = GATE_EMPTY;
    for (const auto &[slot, choice] : gate_choices)
        gates[slot] = choice;
    // Scripted riders from an earlier race are dropped, so new ones are added after this call.
    riders.clear();
    return race_start(gates, 0, 0, duration_ticks, laps, skill);
}

std::vector<CoursePoint> RaceHarness::race_path(int slot, int laps, float lateral, bool cut,
                                                float join_at) const
{
    std::vector<CoursePoint> path;
    // Needs the slot's bike, so the race must have been started.
    const dReal *f = dBodyGetPosition(rider_bikes[slot]->bodies[BODY_FRAME]);
    path.push_back({(float)f[0], (float)f[2]});
    size_t n = centre.size();
    if (join_at < 0) {
        float nearest = 1e30f;
        for (size_t i = 0; i < n; i++) {
            float d = hypotf(centre[i].x - (float)f[0], centre[i].z - (float)f[2]);
            if (d < nearest) {
                nearest = d;
                // Joins 5 ft beyond the nearest point so that the path does not lead backwards.
                // Near the end of the line this can pass the last index; lap 0 then adds nothing
                // and the path goes on at point 0.
                join_at = (float)i + 5;
            }
        }
    }
    // Lap 0 is the partial one from the joining point, so laps = 2 gives that and two whole laps.
    for (int lap = 0; lap <= laps; lap++) {
        for (size_t i = 0; i < n; i++) {
            float s = (float)i; // one point per foot
            if (lap == 0 && s < join_at)
                continue;
            // Leaving these points out makes one straight segment across the mouth of the hairpin,
            // about 240 ft in place of 377. Later laps ride it in full.
            if (lap == 0 && cut && s > FIRST_HAIRPIN_FROM && s < FIRST_HAIRPIN_TO)
                continue;
            // The last point takes its direction from the first, as the line is a closed loop.
            const CoursePoint &p = centre[i], &q = centre[(i + 1) % n];
            float dx = q.x - p.x, dz = q.z - p.z, d = hypotf(dx, dz);
            // Left of the direction of travel, +z being left of +x.
            path.push_back({p.x - lateral * dz / d, p.z + lateral * dx / d});
        }
    }
    return path;
}

void RaceHarness::tick()
{
    // Until the start tick has passed the bikes are left standing at the gate. Carrying comes
    // before race_tick(), so the tick works with the new positions.
    if (current_tick > race_start_tick)
        for (ScriptedRider &r : riders)
            if (rider_bikes[r.slot])
                r.carry(rider_bikes[r.slot]);
    race_tick();
}

std::string RaceHarness::results_path() const
{
    const char *home = file_search_folder(0);
    // Joined without a separator, so the folder's name has to end in one.
    return std::string(home ? home : "") + "results.txt";
}

std::vector<dReal> field_state()
{
    // Thirteen numbers per body, in slot order and then body order. Empty slots leave no gap, so
    // two states compare only when the same slots are filled.
    std::vector<dReal> state;
    for (Bike *b : rider_bikes) {
        if (!b)
            continue;
        for (dBodyID body : b->bodies) {
            const dReal *parts[] = {dBodyGetPosition(body), dBodyGetQuaternion(body),
                                    dBodyGetLinearVel(body), dBodyGetAngularVel(body)};
            // ODE's 3-vectors are stored with a fourth, padding element, which is left out here;
            // the quaternion uses all four.
            const int sizes[] = {3, 4, 3, 3};
            for (int k = 0; k < 4; k++)
                state.insert(state.end(), parts[k], parts[k] + sizes[k]);
        }
    }
    return state;
}
