// The race server's client: connection state, packets both ways and the server's clock.
//
// The client is a state machine run once a tick by net_tick. Every datagram starts with its
// NetPacketType; numbers are 32-bit little-endian, texts run without terminator to the end of the
// datagram. Handshake packets repeat every second until the server's answer moves the state on.
// Slots from the server index 40-entry tables, so packets naming a slot outside 0..39 (a start
// position outside 0..40, 40 being the warm-up) are dropped, as is every packet shorter than its
// fixed fields.
#pragma once

#include "net/net_packets.h"
#include "net/udp.h"
#include "race/rider_slots.h" // the session data the race reads, which this client writes

#include <stdint.h>

// Connection states; each names the packet it repeats.
enum NetState {
    NET_CONTACTING = 0,
    NET_INFO_SENT = 3,
    NET_TRACK_ACKED = 5,
    NET_RIDERS_ACKED = 7,
    NET_RACE_LOADED = 9,
    NET_RACING = 11,
    NET_RESTARTING = 14,
    NET_DISCONNECTING = 15, // the disconnect packet repeats until the server answers
};

extern const char *net_server_name; // server to join, host with an optional :port; null offline
extern const char *net_password;
extern NetAddress net_address;
extern int net_state;
extern double net_last_send; // game_clock of the last handshake packet; 0 sends at the next tick
extern int net_client_id;
extern int net_race_id;      // the server's current race, 0 = none
extern int net_race_duration; // ticks
extern int net_race_laps;
extern uint8_t net_track_digest[20];
extern int net_highest_slot; // highest rider slot announced, 40 = none
extern int net_server_clock; // newest server clock, 0 = none
extern int net_gates_reported;
extern int net_pings[40];     // ticks, by server slot
extern int net_info_changed;  // the player's bike, skins, number or name changed
extern int net_no_arcade;     // the server forbids arcade physics
extern const double net_resend_interval; // seconds


// The local rider as the Bike Setup shows it; empty texts for what is not chosen.
struct NetLocalRider {
    const char *bike, *body, *bike_skin, *wheel_skin, *helmet, *number, *name;
};

// What the client needs to ask the shell; set at start-up. A null hook answers 0 (or nothing).
struct NetHooks {
    void (*local_rider)(NetLocalRider *out);
    int (*arcade_setting)(void);  // the "Arcade Physics" setting is Yes
    int (*bike_menu_open)(void);  // the list chooser or Bike Setup is open
    int (*record_demo)(void);     // the "Record Demo" choice
    // 1 when name is an entry of the local skin list of that kind (a NetSkinKind)
    int (*skin_known)(int kind, const char *name);
};
enum NetSkinKind { NET_SKIN_BODY, NET_SKIN_BIKE, NET_SKIN_WHEEL, NET_SKIN_HELMET };
extern NetHooks net_hooks;

void net_tick(void); // once per tick, online or not
// Receives and handles every waiting datagram.
void net_process_packets(void);
// Handles one datagram from the server (already checked to come from net_address).
void net_handle_packet(const uint8_t *packet, int length);
void net_send_client_info(void);
void net_send_state(void);
// Online: sends the disconnect packet once, then net_reset.
void net_disconnect(void);
// Closes the socket and clears the connection, without a packet.
void net_reset(void);
// Online while racing: asks the server to restart the race.
void net_request_restart(void);
