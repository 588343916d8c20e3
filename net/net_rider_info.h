// Rider info texts and gate-time messages of a network race.
//
// Rider info, long form "bike|body|bike skin|wheel skin|helmet\nnumber\nname", short form
// "bike\nnumber\nname" when the long one does not fit. Timing from the client (reliable payload):
// race id, gate index, tick (-1: missed). From the server (packet bytes from [6]): race id,
// count, then count entries of slot, gate index, tick.
#pragma once

#include <stdint.h>

enum {
    NET_INFO_MESSAGE_SIZE = 465, // rider info in a reliable message
    NET_INFO_PACKET_SIZE = 982,  // rider info in the client info packet
    NET_TIMING_ENTRY = 12,
};

// Writes the local rider's info; returns its length.
int net_format_rider_info(char *buffer, int size);
// Fills the slot's entry of net_riders; text is cut apart in place. Slots outside 0..39 are ignored.
void net_parse_rider_info(int slot, char *text);
// A server timing message, the whole reliable packet of length bytes.
void net_apply_timing(const uint8_t *packet, int length);
// Forgets every rider's entry (a new track).
void net_riders_clear(void);
// The timing and rider info steps of a racing tick.
void net_send_timing(void);
void net_send_rider_info(void);
