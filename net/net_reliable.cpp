// Reliable messages, chat, and the simulated lag and loss in front of every receive.
#include "net/net_reliable.h"

#include "bike/bike_controls.h"
#include "net/net_client.h"
#include "net/net_rider_info.h"
#include "race/race_start.h"
#include "services/util/byte_cursor.h"
#include "services/util/memory.h"
#include "services/util/message.h"
#include "services/util/rng.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Numbers outgoing messages and holds them in a list; net_reliable_resend sends the head until
// net_handle_ack frees it, which lets the next one go. Incoming messages are sorted by comparing
// their number with net_recv_seq: handled now, kept for later or dropped, and a handled message
// releases the kept ones that follow it. net_receive comes before all this and, with lag or loss
// set, passes the datagrams through a ring. net_reliable_clear empties the queues but leaves the
// ring and the chat timer alone.
ReliableMessage *net_send_queue;
ReliableMessage *net_recv_queue;
int net_send_seq;
int net_recv_seq;
double fake_lag;
int fake_loss;

// Starts far in the past so that the first line is accepted even with the clock at 0.
static double s_last_chat_time = -1e9; // game_clock of the last chat line taken; for the run

// The delay queue of the simulated lag: a ring of slots in arrival order. Kept across connections.
struct DelaySlot {
    double arrival; // game_clock
    int32_t length;
    NetAddress from;
    uint8_t bytes[NET_DELAY_DATAGRAM];
};
static DelaySlot s_delay[NET_DELAY_SLOTS];
static int s_delay_head;  // oldest
static int s_delay_count;

void net_post_send_error(void)
{
    // An interrupted send or a full send buffer has no name and stays silent.
    if (!udp_last_error)
        return;
    char text[128];
    // At most 14 + 100 + 1 characters and the terminator, 116 bytes, so the closing bracket is not
    // cut off.
    snprintf(text, sizeof text, "sendto error (%.100s)", udp_last_error);
    msg_print(text);
}

void net_queue_reliable(int subtype, const void *payload, int length)
{
    // sizeof does not evaluate its operand, so the null pointer is not followed; 1024 - 14 leaves
    // 1010 payload bytes.
    int room = (int)sizeof(((ReliableMessage *)nullptr)->bytes) - NET_RELIABLE_HEADER;
    if (length < 0)
        length = 0;
    if (length > room)
        length = room;
    ReliableMessage *m = (ReliableMessage *)mem_alloc(sizeof *m);
    memset(m, 0, sizeof *m);
    m->seq = net_send_seq++;
    m->resend_time = 0;
    ByteCursor c = byte_writer(m->bytes, (int32_t)sizeof m->bytes);
    byte_put(&c, NET_PKT_RELIABLE, 1);
    // Slot and client id are fixed here, when the message is queued; resends repeat the same bytes
    // even if the globals change.
    byte_put(&c, (uint32_t)net_my_slot, 4);
    byte_put(&c, (uint32_t)net_client_id, 4);
    byte_put(&c, (uint32_t)m->seq, 4);
    byte_put(&c, (uint32_t)subtype, 1);
    if (length > 0)
        memcpy(m->bytes + NET_RELIABLE_HEADER, payload, (size_t)length);
    m->length = NET_RELIABLE_HEADER + length;

    // Walking the links rather than the nodes makes an empty queue the same case as a filled one.
    ReliableMessage **tail = &net_send_queue;
    while (*tail)
        tail = &(*tail)->next;
    *tail = m;
}

int net_queue_text(const char *text)
{
    // A line taken at 10.0 blocks the next until the clock is past 12.0. A refused line does not
    // extend the wait.
    if (game_clock <= s_last_chat_time + 2.0) {
        msg_print("No one likes a spammer");
        return 0;
    }
    // Set before the socket test, so a line typed offline starts the wait too.
    s_last_chat_time = game_clock;
    if (net_socket == -1) {
        msg_print("Not connected to server");
        return 1;
    }
    size_t length = strlen(text);
    if (length > NET_TEXT_MAX)
        length = NET_TEXT_MAX;
    net_queue_reliable(NET_REL_TEXT, text, (int)length);
    return 1;
}

void net_reliable_resend(void)
{
    ReliableMessage *head = net_send_queue;
    if (!head || game_clock < head->resend_time)
        return;
    // Set before sending, so a failed send also waits half a second instead of posting its error
    // every tick.
    head->resend_time = game_clock + 0.5;
    if (udp_send(net_socket, head->bytes, head->length, &net_address) < 0)
        net_post_send_error();
}

// Acknowledgments are not queued or repeated; if one is lost, the server's next copy of the
// message brings another.
static void send_ack(uint32_t seq)
{
    uint8_t packet[13];
    ByteCursor c = byte_writer(packet, (int32_t)sizeof packet);
    byte_put(&c, NET_PKT_ACK, 1);
    byte_put(&c, (uint32_t)net_my_slot, 4);
    byte_put(&c, (uint32_t)net_client_id, 4);
    byte_put(&c, seq, 4);
    if (udp_send(net_socket, packet, (int)sizeof packet, &net_address) < 0)
        net_post_send_error();
}

// size must be at least 1, because the terminator is written even for an empty text. With size 8,
// a 20-byte payload keeps 7 bytes.
void net_copy_text(char *out, int size, const uint8_t *payload, int length)
{
    if (length > size - 1)
        length = size - 1;
    if (length < 0)
        length = 0;
    memcpy(out, payload, (size_t)length);
    out[length] = 0;
}

static void apply_flags(const uint8_t *payload, int length)
{
    char text[NET_RECEIVE_SIZE + 1];
    net_copy_text(text, (int)sizeof text, payload, length);
    // The whole payload must match; any other flag text is ignored.
    if (strcmp(text, "no_arcade") != 0)
        return;
    net_no_arcade = 1;
    if (net_hooks.arcade_setting && net_hooks.arcade_setting())
        msg_print("Arcade physics disabled");
    // Bikes that already exist are switched at once, but only those in player slots.
    for (int slot = 0; slot < MAX_RIDERS; slot++)
        if (rider_kinds[slot] == SLOT_PLAYER && rider_bikes[slot])
            bike_set_arcade(rider_bikes[slot], 0);
}

// A server message whose turn has come: [5] subtype, [6..] payload.
static void handle_message(const uint8_t *packet, int length)
{
    const uint8_t *payload = packet + NET_SERVER_RELIABLE_HEADER;
    int payload_length = length - NET_SERVER_RELIABLE_HEADER;
    switch (packet[5]) {
    case NET_REL_TEXT: {
        char text[NET_RECEIVE_SIZE + 1];
        net_copy_text(text, (int)sizeof text, payload, payload_length);
        msg_print(text);
        break;
    }
    case NET_REL_TIMING:
        // Gets the whole packet, not the payload, because its offsets count from the type byte.
        net_apply_timing(packet, length);
        break;
    case NET_REL_FLAGS:
        apply_flags(payload, payload_length);
        break;
    // An unknown subtype is still used up: its number has been passed, so it cannot hold back
    // later messages.
    default:
        break;
    }
}

void net_handle_reliable(const uint8_t *packet, int length)
{
    if (length < NET_SERVER_RELIABLE_HEADER || length > NET_RECEIVE_SIZE)
        return;
    ByteCursor c = byte_reader(packet, length);
    byte_get(&c, 1);
    uint32_t seq = byte_get(&c, 4);
    uint32_t expected = (uint32_t)net_recv_seq;
    // Far ahead of the expected number: neither acknowledged nor kept, so the server sends it
    // again once the gap has closed.
    if (seq > expected && seq - expected > NET_RECEIVE_WINDOW)
        return;
    // Old numbers are acknowledged as well: a repeat suggests that the earlier acknowledgment was
    // lost, and without a new one the server would go on sending.
    send_ack(seq);
    if (seq < expected)
        return;
    if (seq > expected) {
        ReliableMessage **at = &net_recv_queue;
        while (*at && (uint32_t)(*at)->seq < seq)
            at = &(*at)->next;
        // A second copy of a message already waiting adds no node.
        if (*at && (uint32_t)(*at)->seq == seq)
            return;
        ReliableMessage *m = (ReliableMessage *)mem_alloc(sizeof *m);
        memset(m, 0, sizeof *m);
        m->seq = (int32_t)seq;
        m->length = length;
        memcpy(m->bytes, packet, (size_t)length);
        m->next = *at;
        *at = m;
        return;
    }
    net_recv_seq++;
    handle_message(packet, length);
    // Releases the kept messages up to the first gap. With 6, 7 and 9 waiting, the arrival of 5
    // handles 5, 6 and 7; 9 stays until 8 comes.
    while (net_recv_queue && net_recv_queue->seq == net_recv_seq) {
        ReliableMessage *m = net_recv_queue;
        net_recv_queue = m->next;
        net_recv_seq++;
        handle_message(m->bytes, m->length);
        free(m);
    }
}

void net_handle_ack(const uint8_t *packet, int length)
{
    if (length < 5 || !net_send_queue)
        return;
    ByteCursor c = byte_reader(packet, length);
    byte_get(&c, 1);
    uint32_t seq = byte_get(&c, 4);
    // Only the head is in flight, so a late acknowledgment of an earlier message must not free the
    // current one.
    if ((uint32_t)net_send_queue->seq != seq)
        return;
    ReliableMessage *head = net_send_queue;
    // The new head still has resend time 0 and goes out at the next net_reliable_resend.
    net_send_queue = head->next;
    free(head);
}

static void free_queue(ReliableMessage **queue)
{
    while (*queue) {
        ReliableMessage *m = *queue;
        *queue = m->next;
        free(m);
    }
}

void net_reliable_clear(void)
{
    free_queue(&net_send_queue);
    free_queue(&net_recv_queue);
    net_send_seq = 0;
    net_recv_seq = 0;
}

int net_receive(int socket, void *buffer, int size, NetAddress *address)
{
    if (fake_lag == 0 && fake_loss == 0)
        return udp_receive(socket, buffer, size, address);

    // Empties the socket into the ring before handing anything out. When the ring is full, the
    // rest stays in the socket's own buffer.
    while (s_delay_count < NET_DELAY_SLOTS) {
        // The slot behind the newest one. It counts as used only once s_delay_count rises, so a
        // datagram dropped as lost leaves it to the next.
        DelaySlot *slot = &s_delay[(s_delay_head + s_delay_count) % NET_DELAY_SLOTS];
        slot->arrival = game_clock;
        int length = udp_receive(socket, slot->bytes, (int)sizeof slot->bytes, &slot->from);
        if (length < 0)
            break;
        slot->length = length;
        // rand15 spans 0..32767 like the classic run-time rand, so 100 % drops all but 0.2 %.
        if (rand15() < fake_loss * 327)
            continue;
        s_delay_count++;
    }
    if (s_delay_count == 0)
        return -1;
    DelaySlot *oldest = &s_delay[s_delay_head];
    // With a lag of 0.2, a datagram that arrived at 10.0 is released once the clock is past 10.2.
    // The comparison is strict, so even without lag it waits for the clock to move.
    if (!(fake_lag + oldest->arrival < game_clock))
        return -1;
    // Taken off the ring before the size test, so that an oversized datagram cannot block those
    // behind it. The slot's bytes stay intact until a later call refills it.
    s_delay_head = (s_delay_head + 1) % NET_DELAY_SLOTS;
    s_delay_count--;
    if (oldest->length > size) {
        udp_last_error = "WSAEMSGSIZE";
        return -1;
    }
    memcpy(buffer, oldest->bytes, (size_t)oldest->length);
    *address = oldest->from;
    return oldest->length;
}

void net_delay_clear(void)
{
    s_delay_head = 0;
    s_delay_count = 0;
}
