// The race server's client: connection state, packets both ways and the server's clock.
#pragma once

#include <stdint.h>

extern const char *net_server_name; // server to join, host with an optional :port; null offline
extern const char *net_password;
extern int net_socket;      // -1 offline
extern int net_race_slot;   // the player's start position, 40 during warm-up
extern int net_server_tick; // estimate of the server's tick, 0 until known
extern int net_my_slot;     // the player's slot on the server, 40 = none
extern int net_pings[40];   // ticks, by server slot
extern int net_last_tick[40]; // by slot: the tick of the newest state received
extern int net_gate_delay;  // gate-drop tick of the server's race
extern const char *net_track_name; // track of the server's race, pooled; null before one
extern int net_slot_kinds[40];     // GateChoice per gate of the server's race

// Connection states the shell looks at; 0 is still contacting the server.
enum NetState {
    NET_RACING = 11,
    NET_DISCONNECTING = 15, // the disconnect packet repeats until the server answers
};
extern int net_state;
extern int net_info_changed; // the player's bike, skins, number or name changed
extern int net_no_arcade;    // the server forbids arcade physics

// What the server announced of one rider; texts pooled, null when not given.
struct NetRider {
    char number[8];
    const char *bike_name;
    const char *body_texture, *head_texture, *bike_texture, *wheel_texture;
};
extern NetRider net_riders[40]; // by slot

void net_disconnect(void);
// Closes the socket and clears the connection, without a packet.
void net_reset(void);
// Online while racing: asks the server to restart the race.
void net_request_restart(void);
void net_tick(void); // once per tick, online or not
