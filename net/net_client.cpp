// The race server's client. Nothing talks to a server yet: the client stays offline, with no
// socket, so disconnecting sends nothing and a tick has nothing to do.
#include "net/net_client.h"

const char *net_server_name;
const char *net_password;
int net_socket = -1;
int net_race_slot = 40;
int net_server_tick;
int net_my_slot = 40;
int net_last_tick[40];
int net_gate_delay;
const char *net_track_name;
int net_slot_kinds[40];
NetRider net_riders[40];

void net_disconnect(void)
{
}

void net_tick(void)
{
}
