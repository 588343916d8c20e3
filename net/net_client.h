// The race server's client: connection state, packets both ways and the server's clock.
#pragma once

#include "race/rider_slots.h" // the session data the race reads

#include <stdint.h>

extern const char *net_server_name; // server to join, host with an optional :port; null offline
extern const char *net_password;
extern int net_pings[40]; // ticks, by server slot

// Connection states the shell looks at; 0 is still contacting the server.
enum NetState {
    NET_RACING = 11,
    NET_DISCONNECTING = 15, // the disconnect packet repeats until the server answers
};
extern int net_state;
extern int net_info_changed; // the player's bike, skins, number or name changed
extern int net_no_arcade;    // the server forbids arcade physics

void net_disconnect(void);
// Closes the socket and clears the connection, without a packet.
void net_reset(void);
// Online while racing: asks the server to restart the race.
void net_request_restart(void);
void net_tick(void); // once per tick, online or not
