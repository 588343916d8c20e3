// The UDP socket wrapper under the network client: one non-blocking IPv4 datagram socket, and
// every socket error turned into the fixed name the callers post. Nothing here knows the protocol.
#pragma once

#include <stdint.h>

// An IPv4 peer; port and address in network byte order, as the socket layer keeps them.
struct NetAddress {
    int32_t length;  // 16 once filled
    uint16_t family; // AF_INET
    uint16_t port;
    uint32_t address;
};

extern int udp_started;            // the socket layer has been started (lazily, once)
extern const char *udp_last_error; // name of the last error; null when there is nothing to report

// "host" or "host:port" (the port after the last ':' when it is a number, else default_port).
// 1 / 0 when the host cannot be looked up.
int udp_resolve(NetAddress *address, const char *name, int default_port);
int udp_open(void); // a non-blocking socket, or -1
void udp_close(int socket);
int udp_send(int socket, const void *bytes, int length, const NetAddress *address); // bytes or -1
// Length of the waiting datagram, or -1 (udp_last_error null when nothing is waiting). A datagram
// longer than size is dropped as "WSAEMSGSIZE", never cut.
int udp_receive(int socket, void *buffer, int size, NetAddress *address);
void udp_cleanup(void); // releases the socket layer at exit
// Binds the socket to a local IPv4 address ("0.0.0.0" for every one) and port (0: any free);
// the port bound, or -1.
int udp_bind(int socket, const char *address, int port);
