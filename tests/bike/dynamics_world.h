// A headless world for the dynamics tests and benches: the physics world and contact group as
// start-up makes them, a data folder with the sample shapes, a ground in the one terrain record
// (a synthetic height function or the sample track through the track loader), and bikes placed
// on it and ticked in the race tick's order. No window and no GL context.
#pragma once

#include "bike/bike.h"

#include <functional>
#include <string>
#include <vector>

// The starting gates' heading, the default of placed bikes. A yaw of exactly 0 leaves a bike in
// its rest pose so exactly axis-aligned that ODE's solver meets ties it cannot pivot through:
// it reports "LCP internal error" every step and the bike falls through the ground.
inline constexpr float FACING_PLUS_X = -1.5707964f;

// Ground height (ft) at (x, z).
using GroundShape = std::function<float(float x, float z)>;

class DynamicsWorld {
public:
    // Also points the file layer at the scratch data folder and sets current_tick to 0.
    DynamicsWorld();
    // Destroys the bikes, the ground or track and the world, and removes the folder.
    ~DynamicsWorld();
    DynamicsWorld(const DynamicsWorld &) = delete;
    DynamicsWorld &operator=(const DynamicsWorld &) = delete;

    // A field of 2^levels tiles a side (samples spacing ft apart) with one tile of the default
    // surface: friction 1, rolling resistance 5 to 15 lb.
    void ground(const GroundShape &height, int levels = 7, float spacing = 2);
    // "rabbithill", written by the data tool and loaded by the track loader.
    bool sample_track();

    // A bike of that definition placed as a race start places it: in its rest pose turned to
    // yaw (0 faces -z, pi/2 faces -x) at (x, ground, z), raised by 0.25 ft until no part
    // touches the ground.
    Bike *add_bike(const char *definition, float x, float z, float yaw = FACING_PLUS_X);

    // Ticks as the race tick runs them: every bike's ground contacts, collisions between bikes,
    // roost, the world step and the emptied contact group, then each bike's step and timing;
    // current_tick advances.
    void tick(int ticks = 1);

    std::vector<Bike *> bikes;
    std::string folder; // the scratch folder holding data/ and home/

private:
    bool track_loaded = false;
};

// Read-outs the scenarios check.
float frame_speed(const Bike *bike);         // ft/s
float frame_lean(const Bike *bike);          // rad, as the dynamics sees it
float ground_clearance(const Bike *bike, int body); // body centre above the ground, ft
// Joints of an ODE joint type (dJointTypeContact, ...) between a and b; b null is the world.
int joints_between(dBodyID a, dBodyID b, int type);
// Whether the rider hangs on its joint.
bool rider_attached(const Bike *bike);
