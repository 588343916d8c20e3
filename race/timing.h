// Timing and laps: each bike's progress along the track's gate sequence.
#pragma once

struct Bike;

// Once per tick for every bike timed here, after its bike step: gate crossings and the line
// learning they feed.
void timing_step_bike(Bike *bike);
