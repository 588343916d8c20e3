// The sample track's auto pilot lines: "lines_novice", "lines_amateur" and "lines_expert".
#pragma once

// Writes the three line files into folder + "/rabbithill", whose terrain must be written
// already; 1 / 0, the reason logged.
int sample_write_lines(const char *folder);
