// A headless race: the sample track started by race_start in the dynamics world, race_tick in a
// loop, and scripted riders carried along the course's centre line so that they take the gates
// the way a rider on the racing line does. No window and no GL context.
#pragma once

#include "race/race_start.h"
#include "tests/bike/dynamics_world.h"

#include <string>
#include <vector>

struct CoursePoint {
    float x, z;
};

// The course's centre line, one point per foot from the finish straight's start, heading +x.
std::vector<CoursePoint> course_centre_line();

// Carries a bike rigidly at a fixed speed along a path, its body poses kept as they were when
// carrying began, its wheels on the ground.
struct ScriptedRider {
    int slot = 0;
    float speed = 100; // ft/s
    std::vector<CoursePoint> path;
    float travelled = 0; // ft along path
    bool done() const;
    // Puts the bike where it is due after this tick.
    void carry(Bike *bike);

    bool started = false;
    float offsets[BIKE_BODIES][3] = {};
    dMatrix3 rotations[BIKE_BODIES] = {};
    float clearance = 0; // of the frame above the ground
    size_t segment = 0;
    float segment_start = 0; // ft along path where segment begins
};

// Every rider's bodies in slot order: positions, orientations and velocities.
std::vector<dReal> field_state();

class RaceHarness {
public:
    RaceHarness();
    ~RaceHarness();

    // The sample track's line files for the next start, so that robots have lines to ride.
    bool sample_lines();
    // race_start with these gate choices (GATE_EMPTY elsewhere); 0 when it failed.
    int start(const std::vector<std::pair<int, int>> &gate_choices, int duration_ticks, int laps,
              int skill = 0);
    // A path from the rider's spot onto the centre line at join_at ft (the pad's end by default,
    // below 0 the nearest point ahead), then laps around, lateral ft to the left of the line; cut
    // replaces the first hairpin of the first lap with a straight through its infield.
    std::vector<CoursePoint> race_path(int slot, int laps, float lateral, bool cut,
                                       float join_at = 250) const;
    // race_tick until until() says so or max_ticks pass, the riders carried before every tick.
    template <typename Until> int run(Until until, int max_ticks)
    {
        for (int t = 0; t < max_ticks; t++) {
            if (until())
                return t;
            tick();
        }
        return max_ticks;
    }
    void tick();
    std::string results_path() const;

    DynamicsWorld world;
    std::vector<ScriptedRider> riders;
    std::vector<CoursePoint> centre;

private:
    const char *ids[1] = {};
};
