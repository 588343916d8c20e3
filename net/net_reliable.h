// Reliable messages, chat, and the simulated lag and loss of received datagrams.
//
// Chat, gate times, rider info and server flags must arrive once and in order, so they travel as
// packet type 17 with a sequence number and are acknowledged by type 18. Only the head of the
// send queue is in flight; it goes out again every half second of game time until acknowledged.
// Received messages are acknowledged at once and handled strictly in sequence; early ones wait in
// the receive queue, but only within a window ahead of the expected number, so a peer cannot make
// the client keep an unbounded number of them.
//
// Reliable packet from the client: [0] 17, [1..4] slot, [5..8] client id, [9..12] sequence,
// [13] subtype, [14..] payload. From the server: [0] 17, [1..4] sequence, [5] subtype, [6..]
// payload. Acknowledgment from the client: [0] 18, [1..4] slot, [5..8] client id, [9..12]
// sequence; from the server: [0] 18, [1..4] sequence. All numbers 32-bit little-endian.
#pragma once

#include "net/udp.h"

#include <stdint.h>

enum {
    NET_RECEIVE_SIZE = 1023,     // longest datagram taken from the server
    NET_RELIABLE_HEADER = 14,    // bytes before a client message's payload
    NET_SERVER_RELIABLE_HEADER = 6,
    NET_TEXT_MAX = 466,          // chat payload from the client
    NET_RECEIVE_WINDOW = 256,    // early messages kept at most this far ahead of the expected one
    NET_DELAY_SLOTS = 1024,
    NET_DELAY_DATAGRAM = 1024,
};

enum NetReliableType {
    NET_REL_RIDER_INFO = 3,
    NET_REL_TEXT = 19,
    NET_REL_TIMING = 21,
    NET_REL_FLAGS = 24,
};

// One node of either queue; sized to the receive buffer so a kept server message always fits.
struct ReliableMessage {
    double resend_time; // game_clock seconds; 0 = at once (send queue only)
    ReliableMessage *next;
    int32_t seq;
    int32_t length;
    uint8_t bytes[NET_RECEIVE_SIZE + 1]; // the whole packet, type byte first
};

extern ReliableMessage *net_send_queue; // in the order queued
extern ReliableMessage *net_recv_queue; // early arrivals, rising sequence
extern int net_send_seq; // number of the next queued message
extern int net_recv_seq; // number expected next

extern double fake_lag; // seconds, 0..1
extern int fake_loss;   // percent, 0..100

// Appends a client message; the payload is cut to what a node holds.
void net_queue_reliable(int subtype, const void *payload, int length);
// The console's chat line: 1 when it is used up, 0 when refused (sent too soon after the last).
int net_queue_text(const char *text);
// Sends the head of the send queue when its time has come (once per tick).
void net_reliable_resend(void);
// Received types 17 and 18 from the server; short packets are dropped.
void net_handle_reliable(const uint8_t *packet, int length);
void net_handle_ack(const uint8_t *packet, int length);
// Posts "sendto error (name)" after a failed send; nothing when there is no name to give.
void net_post_send_error(void);
// Texts in packets end with the datagram: length bytes copied out and terminated (cut to size).
void net_copy_text(char *out, int size, const uint8_t *bytes, int length);
// Frees both queues and sets both sequence numbers to 0.
void net_reliable_clear(void);

// udp_receive through the simulated lag and loss.
int net_receive(int socket, void *buffer, int size, NetAddress *address);
// Forgets the datagrams held back by the simulated lag.
void net_delay_clear(void);
