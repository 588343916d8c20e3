// The UDP socket wrapper under the network client.
#pragma once

void udp_cleanup(void); // releases the socket library at exit
