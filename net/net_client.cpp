// The race server's client. Nothing talks to a server yet: the client stays offline, with no
// socket, so disconnecting sends nothing, a tick has nothing to do and no restart can be asked.
#include "net/net_client.h"

const char *net_server_name;
const char *net_password;
int net_pings[40];
int net_state;
int net_info_changed;
int net_no_arcade;

void net_disconnect(void)
{
}

void net_tick(void)
{
}

void net_reset(void)
{
    net_socket = -1;
    net_server_name = nullptr;
    net_state = 0;
    net_my_slot = 40;
    net_race_slot = 40;
    net_gate_delay = 0;
    net_server_tick = 0;
    net_info_changed = 0;
    net_no_arcade = 0;
}

void net_request_restart(void)
{
}
