// The sample track's timing gates and starting gates.
#pragma once

struct Terrain;

// The track's timing gates, gate sequence and starting gates set up as a load of its
// "timing_gates" gives them (without the gates' statues or the line table), over terrain t.
// gates_free ends them.
void sample_gates_fill(const Terrain *t);

// Writes "timing_gates" into folder + "/rabbithill", whose terrain must be written already;
// 1 / 0, the reason logged.
int sample_write_gates(const char *folder);
