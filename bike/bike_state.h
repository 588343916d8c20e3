// The packed bike state: one bike's pose, status and engine speed in a few bytes, as demo
// frames, state packets and the snapshot history carry it, and the posing of a bike from it.
#pragma once

#include <stdint.h>

struct Bike;

enum {
    BIKE_STATE_SIZE = 39,    // version 5, the one written
    BIKE_STATE_SIZE_V4 = 26, // version 4, still read from older demos
};

// Bytes of a record of that version: 4 and 5, else 0.
int bike_state_size(int version);

// Positions are quantised over the loaded terrain's square (and heights from its lowest point),
// so a bike off the field packs at its edge.
void bike_state_pack(const Bike *bike, uint8_t out[BIKE_STATE_SIZE]);
// Poses the bike from a record; any version but 4 is read as 5. ticks: tick steps since the
// record applied before, 0 or less for none; with a previous record the bodies' velocities are
// derived from the move. Never fails, and leaves the setup, the aids and the dab control alone.
void bike_state_unpack(Bike *bike, const uint8_t *record, int version, int ticks);
// Moves the bike on from its last unpacked pose by its frame's velocity, kept above the ground.
void bike_extrapolate(Bike *bike, int ticks);

// Around the world step: a disabled remote bike keeps its derived velocities.
void bike_save_velocities(Bike *bike);
void bike_restore_velocities(Bike *bike);

// The angular velocity (rad/s, world axes) that turns the old orientation into the new one in
// one tick; quaternions w, x, y, z.
void bike_angular_displacement(float out[3], const float old_q[4], const float new_q[4]);
// Rows of the rotation matrix of a unit quaternion.
void bike_quat_to_matrix(float out[9], float w, float x, float y, float z);
