// The race tick: everything that happens to the riders in one tick, in its fixed order.
#pragma once

// One PHYSICS_TICK of the race, between a successful race_start and the next:
//  1. online, remote riders posed from their received states;
//  2. in a time trial, the laps of the player (slot 0) and the ghost (slot 1) noted;
//  3. collisions: every simulated rider with the ground and the statues near it, then riders
//     with each other, fastest first;
//  4. roost, the first rider rotating each tick;
//  5. the world step (remote riders' velocities kept across it online), contacts emptied;
//  6. per rider in slot order: the auto pilot, the online false-start rule, the bike step and
//     timing;
//  7. roost particles and the starting gates' fall;
//  8. the tick counter, the demo frame recorded and the one played read;
//  9. in a time trial, the lap just completed, the ghost and the fast lap.
// Forces the bike step sets act in the next tick's world step.
void race_tick(void);

// Seconds the last tick's world step took: the part of a tick that is the physics itself, for
// the benchmarks.
double race_last_step_seconds(void);

// For mem_heap_sort over Bike pointers: the faster frame body first.
int race_compare_speed(const void *a, const void *b);
