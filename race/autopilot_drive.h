// Auto pilot drive: the start sequence, the planned path and the driving of a robot's bike.
#pragma once

struct Bike;

// Once per tick for every robot, before its bike step; writes the bike's controls directly.
void autopilot_drive(Bike *bike);
// The fractional index of the bike along its planned path: between the last path point behind
// it and the first ahead; 0 with no path.
float autopilot_path_progress(const Bike *bike);
// The robot has finished: it slows down along the rest of its path.
void autopilot_finish(Bike *bike);
