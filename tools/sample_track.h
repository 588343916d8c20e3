// The sample track "rabbithill", written through the terrain's own writers.
#pragma once

#include "world/terrain_shading.h"

inline constexpr char SAMPLE_TRACK[] = "rabbithill";

// The "lighting" file's sun vector (toward the sun, not normalised), sun colour and ambient.
extern const float sample_sun_toward[3];
extern const float sample_sun_colour[3];
extern const float sample_ambient[3];

// The light the track is shaded with, as the game has it after reading the track's "lighting":
// the sun vector normalised.
void sample_track_light(TerrainLight *light);

// Writes folder + "/rabbithill" with every file of the track; 1 / 0, the reason logged.
int sample_write_track(const char *folder);
