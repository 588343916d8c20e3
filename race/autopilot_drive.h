// Auto pilot drive: the start sequence, the planned path and the driving of a robot's bike.
#pragma once

struct Bike;

// Once per tick for every robot, before its bike step; writes the bike's controls directly.
void autopilot_drive(Bike *bike);
// The robot has finished: it slows down along the rest of its path.
void autopilot_finish(Bike *bike);

// The fractional index of the bike along its planned path: between the last path point behind
// it and the first ahead; 0 with no path.
float autopilot_path_progress(const Bike *bike);
// The launch t seconds after the clutch starts to bite: full throttle, the clutch engaged over
// 0.25 s, second gear held until it has mostly engaged.
void autopilot_launch(Bike *bike, float t);
// Appends line of table slot pick to the bike's path, joined smoothly onto what is there.
struct AutopilotLine;
void autopilot_append_line(Bike *bike, const AutopilotLine *line);
