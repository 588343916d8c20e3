// The race server's client: connection state, packets both ways and the server's clock.
#pragma once

#include <stdint.h>

extern const char *net_server_name; // server to join, host with an optional :port; null offline
extern const char *net_password;
extern int net_socket;      // -1 offline
extern int net_race_slot;   // the player's start position, 40 during warm-up
extern int net_server_tick; // estimate of the server's tick, 0 until known

void net_disconnect(void);
void net_tick(void); // once per tick, online or not
