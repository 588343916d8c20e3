// The rider slots and the online session data the race reads beside them. The network client
// writes the session data; offline it stays as below.
#pragma once

#include "services/util/sim_constants.h"

struct Bike;

enum RiderKind {
    SLOT_PLAYER = 0, // the local player's controls drive the bike
    SLOT_REMOTE = 1, // driven by received or recorded states; also an empty slot
    SLOT_AUTOPILOT = 2,
};

// The slots hold their bikes from one race_start to the next.
extern Bike *rider_bikes[MAX_RIDERS];
extern int rider_kinds[MAX_RIDERS];
extern int viewed_slot; // the slot that camera, HUD and sound follow

extern int net_socket;             // -1 offline
extern int net_race_slot;          // the player's start position, 40 during warm-up
extern int net_server_tick;        // estimate of the server's tick, 0 until known
extern int net_my_slot;            // the player's slot on the server, 40 = none
extern int net_last_tick[40];      // by slot: the tick of the newest state received
extern int net_gate_delay;         // gate-drop tick of the server's race
extern const char *net_track_name; // track of the server's race, pooled; null before one
extern int net_slot_kinds[40];     // GateChoice per gate of the server's race

// What the server announced of one rider; texts pooled, null when not given.
struct NetRider {
    char number[4]; // up to 3 characters and a NUL
    const char *bike_name;
    const char *name;
    const char *body_texture, *head_texture, *bike_texture, *wheel_texture;
};
extern NetRider net_riders[40]; // by slot
