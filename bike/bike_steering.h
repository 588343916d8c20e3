// Steering, balance and the rider's aids: the torque the rider puts on the bars, the damping of
// the front wheel, the joint reaction correction and the dab foot.
#pragma once

struct Bike;

// Adds torque (lb·ft) about the steering axis to the front wheel and the opposite to the frame.
void bike_steering_torque(Bike *bike, float torque);

// The front wheel's slip angle in radians in the steering plane; 0 below 1 ft/s there.
float bike_front_slip_angle(const Bike *bike);

// A steering command in [-2/3, 2/3] that drives the steering hinge toward target (radians);
// scaled by the caller before it goes to bike_steering_torque.
float bike_steer_toward(const Bike *bike, float target);

// The rider's steering and balance for a bike that is not arcade and not crashed.
void bike_rider_steering(Bike *bike);
// Arcade steering, crashed or not: a roll motor to the lean the steering asks for, the bars
// toward the front wheel's slip, and a yaw stabiliser.
void bike_arcade_steering(Bike *bike);
// Damps the front wheel's spin about everything but its axle; every simulated tick.
void bike_front_wheel_damping(Bike *bike);

// Takes what the joints' last forces do not cancel back out of the frame.
void bike_joint_reactions(Bike *bike);

// The dab foot: puts it down, turns a stopped bike toward the racing line and rights a leaning
// one. A bike that has finished, by its flag or by bike_finished_hook, does not turn.
void bike_rider_assists(Bike *bike);
// The race's finish rule (timing_is_finished), set by race start; null: the flag alone.
extern int (*bike_finished_hook)(Bike *bike);

// The point a stopped bike turns toward: the auto pilot's path target, a few samples ahead on the
// best recorded line, or the next timing gate's centre. Call with depth 0. Without timing gates
// the point is the frame's own position.
void bike_lookahead_point(const Bike *bike, float out[3], int depth);
