// The bike state record: the packed pose of one bike that demos, the network and the snapshot
// history carry, and the extrapolation of a bike posed from such records.
#pragma once

#include <stdint.h>

struct Bike;

enum { BIKE_STATE_SIZE = 39 }; // bytes of a version 5 record

// Poses the bike from a record of version 4 or 5; ticks since the previous record applied to
// this bike, 0 or less when there is none.
void bike_state_unpack(Bike *bike, const uint8_t *record, int version, int ticks);
// Moves the bike on from its last unpacked pose.
void bike_extrapolate(Bike *bike, int ticks);
// The seven bodies' velocities into the bike's saved ones and back, around the physics work
// of a tick for a bike posed from records.
void bike_save_velocities(Bike *bike);
void bike_restore_velocities(Bike *bike);
