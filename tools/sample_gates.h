// The sample track's timing gates and starting gates.
#pragma once

// Writes "timing_gates" into folder + "/rabbithill", whose terrain must be written already;
// 1 / 0, the reason logged.
int sample_write_gates(const char *folder);
