// Auto pilot control law: from the planned path to a robot's throttle, brakes, clutch and steering.
#pragma once

#include "bike/vec3.h"

struct Bike;

// The frame's place and the horizontal axes the control law works in: heading is minus the unit
// velocity ((0, 0, 1) standing still), so positions ahead have a negative heading component;
// side is (heading.z, 0, -heading.x).
struct AutopilotAxes {
    Vec3 position;
    Vec3 heading;
    Vec3 side;
};

// The axes of a body from its position and linear velocity.
AutopilotAxes autopilot_axes(const Bike *bike);

// One tick of normal driving along the bike's path.
void autopilot_control(Bike *bike);
// Throttle, clutch and brakes toward the target speed (ft/s) at speed v.
void autopilot_speed_control(Bike *bike, float v, float target);
// Signed radius (ft, + to the side axis) of the turn that brings the bike through point, pushed
// away from the turning circle of radius current; 10 or -10 for a point not ahead.
float autopilot_turn_radius(Vec3 point, float current, const AutopilotAxes *axes);
// Corners centre + side s + heading f for (s, f) = (a, b), (a, d), (c, d), (c, b).
void autopilot_box_corners(Vec3 out[4], Vec3 centre, const AutopilotAxes *axes, float a, float b,
                           float c, float d);
// The target speed cut for the bike other ahead in the way, to keep a gap that widens after the
// start; the lines followed are no longer scored when the cut bites.
float autopilot_speed_behind(Bike *bike, float current, const AutopilotAxes *axes, float v,
                             float target, const Bike *other);
