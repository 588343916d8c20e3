// The packets between the game and the race server: types, fixed sizes and the password proof,
// shared by the client and the server tool.
//
// Byte 0 of every datagram is its NetPacketType; numbers are 32-bit little-endian and texts run
// without terminator to the end of the datagram.
#pragma once

#include <stdint.h>

enum {
    NET_DEFAULT_PORT = 19800,
    NET_PROTOCOL_VERSION = 4,
    NET_CLIENT_VERSION = 9,
    NET_SLOTS = 40,
    NET_NO_SLOT = 40,
    NET_HANDSHAKE_SIZE = 13,    // hello, track and restart acknowledgments, ready, restart request
    NET_RIDER_ACK_SIZE = 17,
    NET_DISCONNECT_SIZE = 9,
    NET_CLIENT_INFO_FIXED = 41, // bytes before the client info's rider text
    NET_WELCOME_SIZE = 13,
    NET_TRACK_FIXED = 37,       // bytes before the track packet's name
    NET_RIDER_FIXED = 9,        // rider and start packets: bytes before the rider text
    NET_CLOCK_SIZE = 13,
    NET_RESTART_SIZE = 5,
    NET_STATE_PACKET_SIZE = 60, // a client's own state
    NET_STATE_FIXED = 17,       // the server's state packet before its entries
    NET_STATE_ENTRY_SIZE = 47,
};

enum NetPacketType {
    NET_PKT_HELLO = 0,
    NET_PKT_SERVER_FULL = 1,
    NET_PKT_WELCOME = 2,
    NET_PKT_CLIENT_INFO = 3,
    NET_PKT_TRACK = 4,
    NET_PKT_TRACK_ACK = 5,
    NET_PKT_RIDER = 6,
    NET_PKT_RIDER_ACK = 7,
    NET_PKT_START = 8,
    NET_PKT_READY = 9,
    NET_PKT_CLOCK = 10,
    NET_PKT_STATE = 11,
    NET_PKT_RESTART_REQUEST = 13,
    NET_PKT_RESTART = 14,
    NET_PKT_DISCONNECT = 15,
    NET_PKT_MESSAGE = 16,
    NET_PKT_RELIABLE = 17,
    NET_PKT_ACK = 18,
};

// The client info's proof of the password without sending it: the first four bytes of
// RIPEMD-160(password, client id as 4 little-endian bytes), reversed; 0 without a password.
uint32_t net_password_proof(const char *password, int client_id);

// Bytes a packet from the server must carry before the client looks at it.
int net_server_packet_fixed(int type);
