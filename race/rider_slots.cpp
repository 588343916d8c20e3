// The rider slots' storage and the online session's, offline until the network client connects.
#include "race/rider_slots.h"

Bike *rider_bikes[MAX_RIDERS];
int rider_kinds[MAX_RIDERS];
int viewed_slot;

int net_socket = -1;
int net_race_slot = 40;
int net_server_tick;
int net_my_slot = 40;
int net_last_tick[40];
int net_gate_delay;
const char *net_track_name;
int net_slot_kinds[40];
NetRider net_riders[40];
