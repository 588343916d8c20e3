// Timing and laps: each bike's progress along the track's gate sequence, and when it has finished.
#pragma once

struct Bike;

// Once per tick for every bike timed here, after its bike step: gate crossings and the line
// learning they feed.
void timing_step_bike(Bike *bike);

// The auto pilot's segment that expanded gate index k lies in; 0 for k <= 0 or without gates.
int timing_segment_index(int k);

// Moves the bike to expanded gate index k: its later gate times go, and moving back un-finishes it.
void timing_truncate(Bike *bike, int k);

// 1 when the bike has finished the race (which may set its finished flag now).
int timing_is_finished(Bike *bike);

// Tick of expanded gate index k; -1 outside the recorded range or for a missed gate.
int timing_gate_tick(Bike *bike, int k);
// Laps completed; 0 without timing gates or before the first lap line.
int timing_laps_completed(Bike *bike);
// Seconds of lap (1 the first, -1 the last completed); 0 when it is not complete or a tick is
// missing.
float timing_lap_time(Bike *bike, int lap);
