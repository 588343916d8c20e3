// The rider's steering and balance, the front wheel's damping, the joint reaction correction and
// the dab foot: the parts of a bike's tick that keep it upright and turning.
#pragma once

struct Bike;

// The steering torque of a riding bike: the player's input and the balance aids.
void bike_rider_steering(Bike *bike);
// The arcade form: a roll motor toward the steered lean, crashed or not.
void bike_arcade_steering(Bike *bike);
// Damps the front wheel's spin about any axis but its axle.
void bike_front_wheel_damping(Bike *bike);
// Takes what the joints' forces do not cancel back out of the frame.
void bike_joint_reactions(Bike *bike);
// The dab foot: dab level, the pivot turn of a stopped bike and the righting push.
void bike_rider_assists(Bike *bike);
