// Timing gates and starting gates of the loaded track, and the lap's gate sequences.
#pragma once

extern int first_lap_gates;  // entries of the first lap's sequence
extern int normal_lap_gates; // entries of every further lap's sequence
