// The sample track "rabbithill", written through the terrain's own writers.
#pragma once

#include "world/terrain_shading.h"

inline constexpr char SAMPLE_TRACK[] = "rabbithill";

// One piece of the course's centre line: a straight of length ft, or an arc of radius ft turning
// by turn radians (positive to the left, toward +z when heading +x). Berm: ft at the outside of
// the turn; widen: ft more half-width through it.
struct SampleCoursePiece {
    float length;
    float radius;
    float turn;
    float berm;
    float widen;
};
enum { SAMPLE_COURSE_PIECES = 10 };
// The closed centre line leaves sample_course_start (x, z) heading +x.
extern const SampleCoursePiece sample_course[SAMPLE_COURSE_PIECES];
extern const float sample_course_start[2];

// The "lighting" file's sun vector (toward the sun, not normalised), sun colour and ambient.
extern const float sample_sun_toward[3];
extern const float sample_sun_colour[3];
extern const float sample_ambient[3];

// The light the track is shaded with, as the game has it after reading the track's "lighting":
// the sun vector normalised.
void sample_track_light(TerrainLight *light);

// Writes folder + "/rabbithill" with every file of the track; 1 / 0, the reason logged.
int sample_write_track(const char *folder);
