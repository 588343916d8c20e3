// The race server: slots, handshakes, race scheduling and the relaying of states and messages.
#include "tools/race_server.h"

#include "net/net_packets.h"
#include "net/net_reliable.h"
#include "net/net_rider_info.h"
#include "net/udp.h"
#include "services/util/byte_cursor.h"
#include "services/util/memory.h"
#include "services/util/rng.h"
#include "world/timing_gates.h"
#include "world/track_loader.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Hosts one race at a time for up to NET_SLOTS clients, driven by server_poll. A poll first drains
// the socket, and the packets move each client through its stages: welcome, client info, track,
// the other riders one by one, start, ready. It then begins a race that is due, repeats unanswered
// messages and, up to 32 times a second, sends racing clients each other's newest states. Timing
// uses server->now, set once per poll. The race id ties clients and packets to a race; new_race
// raises it, making the old race stale. Hostile mode adds broken packets for testing a client.
static const int TICKS_PER_SECOND = 128;
static const int SEND_EVERY_TICKS = 4;
// Entries are not split between datagrams, so the division drops the remainder.
static const int ENTRIES_PER_PACKET =
    ((int)NET_RECEIVE_SIZE - (int)NET_STATE_FIXED) / (int)NET_STATE_ENTRY_SIZE;
// The 21 bytes before the bike state are the type (1) and five 4-byte fields: slot, id, race,
// clock and tick.
static const int BIKE_STATE_BYTES = NET_STATE_PACKET_SIZE - 21;
static const int OUT_QUEUE = 64;
static const int EARLY_KEPT = 16;
static const int NAME_SIZE = 64;
static const int SERVER_TEXT_MAX = 400;

// The order counts: joined() takes every stage from STAGE_HANDSHAKE on as a rider who has joined,
// so a new stage must go on the right side of it.
enum Stage {
    STAGE_FREE,
    STAGE_WELCOMED,   // welcome sent, waiting for the client info
    STAGE_HANDSHAKE,  // track sent; riders announced as they are acknowledged
    STAGE_STARTED,    // start sent, waiting for ready
    STAGE_RACING,
    STAGE_RESTARTING, // restart sent, waiting for its acknowledgment
};

// A whole datagram with its header, so that a repeat sends the same bytes and a message that came
// early can be handled later as if it had just arrived.
struct Datagram {
    int32_t length;
    uint32_t seq;
    uint8_t bytes[NET_RECEIVE_SIZE];
};

// One slot's state. The slot number is not stored: it is worked out as c - server->clients, so a
// Client must stay in that array. clear_client zeroes the struct with memset, so its members must
// stay plain data.
struct Client {
    int stage;
    NetAddress address;
    // Random and not 0; every later packet must carry it together with the slot.
    uint32_t id;
    // Renewed by a packet only when its slot and id match.
    double last_heard;
    char info[NET_INFO_PACKET_SIZE];
    int info_length;
    char name[NAME_SIZE];
    uint32_t race_id;  // the race its handshake or riding belongs to
    int position;      // start position, NET_NO_SLOT for warm-up
    int track_acked;   // the track packet of race_id has been acknowledged
    int highest_acked; // highest rider slot acknowledged, NET_NO_SLOT for none
    int has_state;
    uint8_t state[BIKE_STATE_BYTES];
    uint32_t state_tick; // the client's tick of its newest state
    uint32_t ping;       // ticks
    int has_gate;
    // Only the newest gate passed is kept, not the whole list.
    int32_t gate, gate_tick;
    double next_repeat; // of the restart announcement
    // Reliable messages to the client: a ring, the head in flight.
    Datagram out[OUT_QUEUE];
    int out_head, out_count;
    uint32_t out_seq;
    // 0 makes the head of the queue due at the next resend_due.
    double resend_at;
    // From the client: the number expected and the early arrivals.
    uint32_t in_seq;
    Datagram early[EARLY_KEPT];
    int early_used[EARLY_KEPT];
    int hostile_turn;
};

// The current race. Ids start at 1, as server_create calls new_race on a zeroed struct; duration,
// laps and gate_tick stay the same from race to race.
struct Race {
    uint32_t id;
    int running;
    double start_time;
    double first_wait; // when the first rider began to wait; 0 for none yet
    int duration_ticks, laps, gate_tick;
};

struct RaceServer {
    // A plain copy of the caller's struct: text it points to must stay valid as long as the server
    // lives.
    ServerConfig config;
    int socket;
    int stranger; // hostile mode: a second socket whose replies the client must ignore
    int port;
    uint8_t digest[TRACK_DIGEST_SIZE];
    int gate_order[NET_SLOTS]; // start positions in the order riders take them
    Race race;
    Client clients[NET_SLOTS];
    double now;
    double next_send;
    uint32_t hostile_counter;
};

static void say(const RaceServer *server, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Cuts a line at 511 characters. A log callback gets the line without time or line end and
// replaces the output to stdout.
static void say(const RaceServer *server, const char *format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (server->config.log) {
        server->config.log(line);
        return;
    }
    int32_t s = 0, us = 0;
    kova_clock(&s, &us);
    printf("[%d:%02d:%02d.%02d] %s\n", s / 3600, s / 60 % 60, s % 60, us / 10000, line);
    fflush(stdout);
}

// Ticks since the start, counted from 1: 2.5 seconds in, 2.5 * 128 + 1 = 321. It is 0 while no
// race runs, so 0 can mean "no clock" in the packets.
static uint32_t race_clock(const RaceServer *server)
{
    if (!server->race.running)
        return 0;
    // Never 0: the client takes 0 for "no clock yet".
    return (uint32_t)((server->now - server->race.start_time) * TICKS_PER_SECOND) + 1;
}

static int joined(const Client *c)
{
    return c->stage >= STAGE_HANDSHAKE;
}

// A failed send is logged and not tried again here. Queued messages and restart announcements come
// again from resend_due; the handshake packets are sent again when the client repeats its own
// packet. A negative result without an error text stays silent.
static void send_raw(RaceServer *server, int socket, const NetAddress *to, const uint8_t *bytes,
                     int length)
{
    if (udp_send(socket, bytes, length, to) < 0 && udp_last_error)
        say(server, "sendto error (%s)", udp_last_error);
}

static void hostile_extras(RaceServer *server, Client *c, const uint8_t *bytes, int length);
static void queue_hostile_messages(RaceServer *server, Client *c);

// Every packet to a client goes through here, so hostile mode can add its broken copies first.
static void send_to(RaceServer *server, Client *c, const uint8_t *bytes, int length)
{
    // The broken copies leave through send_raw; if they came back through here, each would bring
    // forth more copies without end.
    if (server->config.hostile)
        hostile_extras(server, c, bytes, length);
    send_raw(server, server->socket, &c->address, bytes, length);
}

// Starts a packet with its type byte, so the first field lies at offset 1. The cursor writes
// straight into the caller's buffer, and its position at the end is the length to send.
static ByteCursor begin(uint8_t *bytes, int size, int type)
{
    ByteCursor out = byte_writer(bytes, size);
    byte_put(&out, (uint32_t)type, 1);
    return out;
}

// Writes no terminating zero: the text runs to the end of the datagram, so it has to be the last
// field.
static void put_text(ByteCursor *out, const char *text, int length)
{
    for (int i = 0; i < length; i++)
        byte_put(out, (uint8_t)text[i], 1);
}

// Tells the client the slot and id it must put into its packets from now on. The password proof is
// made with the same id, so the client cannot send its info before this arrives.
static void send_welcome(RaceServer *server, Client *c, int slot)
{
    uint8_t p[NET_WELCOME_SIZE];
    ByteCursor out = begin(p, (int)sizeof p, NET_PKT_WELCOME);
    byte_put(&out, (uint32_t)slot, 4);
    byte_put(&out, c->id, 4);
    byte_put(&out, NET_PROTOCOL_VERSION, 4);
    send_to(server, c, p, out.position);
}

static void send_track(RaceServer *server, Client *c)
{
    uint8_t p[NET_RECEIVE_SIZE];
    ByteCursor out = begin(p, (int)sizeof p, NET_PKT_TRACK);
    byte_put(&out, server->race.id, 4);
    byte_put(&out, (uint32_t)server->race.duration_ticks, 4);
    byte_put(&out, (uint32_t)server->race.laps, 4);
    byte_put(&out, (uint32_t)server->race.gate_tick, 4);
    for (uint8_t b : server->digest)
        byte_put(&out, b, 1);
    put_text(&out, server->config.track, (int)strlen(server->config.track));
    send_to(server, c, p, out.position);
}

// Rider and start packets share one layout. For a rider packet, slot is the other rider's slot;
// for a start it is the client's own start position, and the info is the client's own.
static void send_rider_or_start(RaceServer *server, Client *c, int type, uint32_t race, int slot,
                                const Client *rider)
{
    uint8_t p[NET_RECEIVE_SIZE];
    ByteCursor out = begin(p, (int)sizeof p, type);
    byte_put(&out, race, 4);
    byte_put(&out, (uint32_t)slot, 4);
    // Info that is too long for the datagram is cut, not refused.
    int room = (int)sizeof p - NET_RIDER_FIXED;
    put_text(&out, rider->info, rider->info_length < room ? rider->info_length : room);
    send_to(server, c, p, out.position);
}

static void send_short(RaceServer *server, Client *c, int type, uint32_t value)
{
    uint8_t p[NET_RESTART_SIZE];
    ByteCursor out = begin(p, (int)sizeof p, type);
    byte_put(&out, value, 4);
    send_to(server, c, p, out.position);
}

// Sent once and not repeated, unlike the queued chat lines. It takes an address, not a client, and
// needs no handshake.
static void send_text_packet(RaceServer *server, const NetAddress *to, const char *text)
{
    uint8_t p[NET_RECEIVE_SIZE];
    ByteCursor out = begin(p, (int)sizeof p, NET_PKT_MESSAGE);
    int n = (int)strlen(text);
    put_text(&out, text, n < SERVER_TEXT_MAX ? n : SERVER_TEXT_MAX);
    send_raw(server, server->socket, to, p, out.position);
}

static void send_disconnect(RaceServer *server, const NetAddress *to)
{
    uint8_t p[1] = {NET_PKT_DISCONNECT};
    send_raw(server, server->socket, to, p, 1);
}

// Appends a reliable message; it leaves with the next poll.
static void queue_reliable(RaceServer *server, Client *c, int subtype, const uint8_t *payload,
                           int length)
{
    // A dropped message uses up no sequence number, so the client sees no gap and does not wait
    // for it.
    if (c->out_count == OUT_QUEUE) {
        say(server, "%s: message queue full, message dropped", c->name);
        return;
    }
    // The first free place behind the queued ones, wrapping round: head 62 with 3 queued gives 65
    // % 64 = 1.
    Datagram *m = &c->out[(c->out_head + c->out_count) % OUT_QUEUE];
    int room = (int)sizeof m->bytes - NET_SERVER_RELIABLE_HEADER;
    if (length > room)
        length = room;
    m->seq = c->out_seq++;
    ByteCursor out = begin(m->bytes, (int)sizeof m->bytes, NET_PKT_RELIABLE);
    byte_put(&out, m->seq, 4);
    byte_put(&out, (uint32_t)subtype, 1);
    // The header constant must equal what the cursor has written: type 1, number 4 and subtype 1
    // byte.
    memcpy(m->bytes + NET_SERVER_RELIABLE_HEADER, payload, (size_t)length);
    m->length = NET_SERVER_RELIABLE_HEADER + length;
    // With an empty queue this message becomes the head and is due at once; otherwise the timer
    // belongs to the message in flight and is left alone.
    if (c->out_count == 0)
        c->resend_at = 0;
    c->out_count++;
}

// A chat line or notice to every rider who joined.
static void chat_all(RaceServer *server, const char *text)
{
    int n = (int)strlen(text);
    if (n > NET_TEXT_MAX + NAME_SIZE)
        n = NET_TEXT_MAX + NAME_SIZE;
    // Riders still in the handshake get it too, and the sender of a chat line gets its own line
    // back. Each client has its own queue and numbering, so each gets its own copy.
    for (Client &c : server->clients)
        if (joined(&c))
            queue_reliable(server, &c, NET_REL_TEXT, (const uint8_t *)text, n);
}

// length goes in as the room in p and comes out as the bytes used, 8 + 12 * count. Gates and ticks
// are read from the clients, so a new gate time must be stored before this is called.
static void timing_payload(uint8_t *p, int *length, uint32_t race, const int *slots, int count,
                           const RaceServer *server)
{
    ByteCursor out = byte_writer(p, *length);
    byte_put(&out, race, 4);
    byte_put(&out, (uint32_t)count, 4);
    for (int i = 0; i < count; i++) {
        const Client *r = &server->clients[slots[i]];
        byte_put(&out, (uint32_t)slots[i], 4);
        byte_put(&out, (uint32_t)r->gate, 4);
        byte_put(&out, (uint32_t)r->gate_tick, 4);
    }
    *length = out.position;
}

// Frees a slot. The two fields set to NET_NO_SLOT need it because 0 is a real slot and a real
// start position.
static void clear_client(Client *c)
{
    memset(c, 0, sizeof *c);
    c->stage = STAGE_FREE;
    c->position = NET_NO_SLOT;
    c->highest_acked = NET_NO_SLOT;
}

static int count_joined(const RaceServer *server)
{
    int n = 0;
    for (const Client &c : server->clients)
        n += joined(&c);
    return n;
}

// Replaces the race without touching the stages. Clients keep their old race_id, and by that
// difference the other methods notice that they must be brought over: restart_race and
// handle_ready move them to STAGE_RESTARTING. States and gate times are forgotten, so no result of
// the old race is relayed in the new one.
static void new_race(RaceServer *server)
{
    Race *r = &server->race;
    r->id++;
    r->running = 0;
    r->first_wait = 0;
    for (Client &c : server->clients) {
        c.has_state = c.has_gate = 0;
        c.position = NET_NO_SLOT;
    }
}

static void drop_client(RaceServer *server, Client *c, const char *why)
{
    if (joined(c)) {
        char text[NAME_SIZE + 32];
        snprintf(text, sizeof text, "%s left", c->name);
        int slot = (int)(c - server->clients);
        say(server, "%s (slot %d) left: %s", c->name, slot, why);
        // Freed before the notice, so that chat_all passes it by; the full clearing waits until
        // the name has been used.
        c->stage = STAGE_FREE;
        chat_all(server, text);
    } else if (c->stage != STAGE_FREE) {
        say(server, "Slot %d freed: %s", (int)(c - server->clients), why);
    }
    clear_client(c);
    // Clients that were only welcomed do not count. Without this, the next rider to join would
    // find a race still running with nobody in it and be put into warm-up.
    if (server->race.running && count_joined(server) == 0) {
        say(server, "Everyone left; the next race waits for riders");
        new_race(server);
    }
}

// Third line of the rider info: the rider's name.
static void name_from_info(Client *c)
{
    const char *p = c->info;
    // Each turn steps past one line end, so "a\nb\nJo\n" leaves p at "Jo". With fewer than two
    // line ends p becomes null and the name is "Rider". The info must end in a zero, which both
    // callers write first.
    for (int lines = 0; lines < 2 && p; lines++) {
        p = strchr(p, '\n');
        if (p)
            p++;
    }
    if (!p || !*p)
        p = "Rider";
    int n = 0;
    // At most 63 bytes, which leaves room for the ending zero.
    while (p[n] && p[n] != '\n' && n < NAME_SIZE - 1)
        n++;
    // Names go to the log: control characters become blanks.
    for (int i = 0; i < n; i++)
        c->name[i] = (unsigned char)p[i] < 32 ? ' ' : p[i];
    c->name[n] = 0;
}

// The lowest joined rider above the slot that this client has not been told about; -1 for none.
static int next_rider(const RaceServer *server, const Client *c, int after)
{
    int self = (int)(c - server->clients);
    // Slots are announced in rising order, so one number records how far a client is. With riders
    // in 0, 2 and 5, the client in slot 2 is told of 0, then of 5, then gets -1.
    for (int slot = after == NET_NO_SLOT ? 0 : after + 1; slot < NET_SLOTS; slot++)
        if (slot != self && joined(&server->clients[slot]))
            return slot;
    return -1;
}

// True for a client that has acknowledged the track and every other rider and lacks only the
// start. It can turn false again: when someone joins in a higher slot, that rider has to be
// acknowledged first.
static int waiting(const RaceServer *server, const Client *c)
{
    return c->stage == STAGE_HANDSHAKE && c->race_id == server->race.id && c->track_acked &&
           next_rider(server, c, c->highest_acked) < 0;
}

// Reads race_id and position from the client, so both must be set before the call.
static void send_start(RaceServer *server, Client *c)
{
    send_rider_or_start(server, c, NET_PKT_START, c->race_id, c->position, c);
}

// The answer to a track or rider acknowledgment: the next rider, or the start once the race runs.
static void answer_handshake(RaceServer *server, Client *c, uint32_t race, int highest)
{
    if (race != server->race.id) {
        // Acknowledging a race that has been replaced: it rides that one in warm-up, and the
        // restart brings it to the current one.
        c->race_id = race;
        // NET_NO_SLOT marks warm-up: no starting gate is given out.
        c->position = NET_NO_SLOT;
        c->stage = STAGE_STARTED;
        send_start(server, c);
        return;
    }
    // The client repeats its acknowledgment when the start was lost, so the same start goes out
    // again.
    if (c->stage == STAGE_STARTED) {
        send_start(server, c);
        return;
    }
    if (c->stage != STAGE_HANDSHAKE)
        return;
    // A rider acknowledgment also proves that the track packet arrived, so both kinds set this.
    c->track_acked = 1;
    // The client's own count is taken over as it is. A repeated acknowledgment therefore gets the
    // same next rider again, which replaces a lost rider packet.
    c->highest_acked = highest;
    int next = next_rider(server, c, highest);
    if (next >= 0) {
        send_rider_or_start(server, c, NET_PKT_RIDER, race, next, &server->clients[next]);
        return;
    }
    // Too late for a gate: who finishes the handshake while the race runs goes into warm-up at
    // once.
    if (server->race.running) {
        c->position = NET_NO_SLOT;
        c->stage = STAGE_STARTED;
        send_start(server, c);
    } else if (server->race.first_wait == 0) {
        server->race.first_wait = server->now;
    }
}

// Gives gates to the clients that are waiting at this moment. Those still in the handshake are
// left as they are, and because running is now set, answer_handshake later puts them into warm-up.
static void begin_race(RaceServer *server)
{
    Race *r = &server->race;
    r->running = 1;
    r->start_time = server->now;
    int position = 0;
    for (Client &c : server->clients)
        if (waiting(server, &c)) {
            // Gates go out by rising slot: the first waiting client gets the best gate in
            // gate_order. There are as many places as slots, so the index stays inside the array.
            c.position = server->gate_order[position++];
            c.stage = STAGE_STARTED;
            send_start(server, &c);
        }
    say(server, "Race %u started on %s with %d rider%s", r->id, server->config.track, position,
        position == 1 ? "" : "s");
}

static void schedule_race(RaceServer *server)
{
    Race *r = &server->race;
    if (r->running)
        return;
    int waiters = 0, all = 0;
    for (const Client &c : server->clients) {
        waiters += waiting(server, &c);
        all += joined(&c);
    }
    if (waiters == 0)
        return;
    // A client can begin to wait without a packet of its own, when the rider it had yet to
    // acknowledge leaves; the gathering time then starts here.
    if (r->first_wait == 0)
        r->first_wait = server->now;
    // Two ways to start: every joined rider is waiting and there are enough of them, or the
    // gathering time is over. With 4 riders wanted and 3 waiting, the race starts with 3 after
    // gather_seconds.
    if ((waiters == all && waiters >= server->config.riders) ||
        server->now - r->first_wait >= server->config.gather_seconds)
        begin_race(server);
}

static void restart_race(RaceServer *server, const Client *by)
{
    say(server, "%s asked for a restart", by->name);
    for (Client &c : server->clients)
        if (c.stage == STAGE_RACING && c.position == NET_NO_SLOT)
            c.last_heard = server->now; // quiet in warm-up: its time to answer starts now
    // Must come after the loop above, which tells warm-up riders by their position: new_race sets
    // every position to NET_NO_SLOT.
    new_race(server);
    for (Client &c : server->clients)
        if (c.stage == STAGE_STARTED || c.stage == STAGE_RACING) {
            // Started clients are included, as their start belongs to the replaced race. Clients
            // in the handshake are not: their next acknowledgment names the old race, and
            // answer_handshake deals with that.
            c.stage = STAGE_RESTARTING;
            // Due at once, so resend_due announces the restart in the same poll.
            c.next_repeat = 0;
        }
    char text[NAME_SIZE + 32];
    snprintf(text, sizeof text, "%s restarted the race", by->name);
    chat_all(server, text);
}

static void handle_hello(RaceServer *server, const NetAddress *from, int length)
{
    if (length < NET_HANDSHAKE_SIZE)
        return;
    // A repeated hello from the same address gets the slot and id it already has, so one client
    // does not take up several slots.
    for (int slot = 0; slot < NET_SLOTS; slot++) {
        Client *c = &server->clients[slot];
        if (c->stage == STAGE_WELCOMED && c->address.address == from->address &&
            c->address.port == from->port) {
            send_welcome(server, c, slot); // the first welcome was lost
            return;
        }
    }
    int slot = 0;
    while (slot < NET_SLOTS && server->clients[slot].stage != STAGE_FREE)
        slot++;
    // The refusal is a single byte, and nothing is remembered about the sender.
    if (slot == NET_SLOTS) {
        uint8_t full[1] = {NET_PKT_SERVER_FULL};
        send_raw(server, server->socket, from, full, 1);
        return;
    }
    Client *c = &server->clients[slot];
    clear_client(c);
    c->stage = STAGE_WELCOMED;
    c->address = *from;
    c->last_heard = server->now;
    // Masked to 31 bits so that it stays positive as the int the password proof takes. The new id
    // also shuts out packets of whoever held this slot before.
    do
        c->id = rng_next() & 0x7fffffffu;
    while (c->id == 0);
    snprintf(c->name, sizeof c->name, "Slot %d", slot);
    send_welcome(server, c, slot);
}

static void handle_client_info(RaceServer *server, Client *c, const uint8_t *p, int length)
{
    if (length < NET_CLIENT_INFO_FIXED)
        return;
    if (c->stage != STAGE_WELCOMED) {
        // A repeated info only brings the track packet again. The info itself is not read a second
        // time; later changes come as NET_REL_RIDER_INFO.
        if (c->stage == STAGE_HANDSHAKE && c->race_id == server->race.id && !c->track_acked)
            send_track(server, c); // the track packet was lost
        return;
    }
    ByteCursor in = byte_reader(p, length);
    // Type, slot and id take 1 + 4 + 4 = 9 bytes, and handle_packet has already checked them.
    in.position = 9;
    uint32_t proof = byte_get(&in, 4);
    if (server->config.password &&
        proof != net_password_proof(server->config.password, (int)c->id)) {
        int slot = (int)(c - server->clients);
        // Sent before clear_client, which wipes the address. The slot is free again straight away.
        send_text_packet(server, &c->address, "Wrong password\n");
        say(server, "Slot %d refused: wrong password", slot);
        clear_client(c);
        return;
    }
    int n = length - NET_CLIENT_INFO_FIXED;
    if (n > (int)sizeof c->info - 1)
        n = (int)sizeof c->info - 1;
    memcpy(c->info, p + NET_CLIENT_INFO_FIXED, (size_t)n);
    c->info[n] = 0;
    c->info_length = n;
    name_from_info(c);
    // Set before the notice below, so the newcomer counts as joined and gets it as well.
    c->stage = STAGE_HANDSHAKE;
    c->race_id = server->race.id;
    c->track_acked = 0;
    c->highest_acked = NET_NO_SLOT;
    say(server, "%s joined in slot %d", c->name, (int)(c - server->clients));
    char text[NAME_SIZE + 32];
    snprintf(text, sizeof text, "%s joined", c->name);
    chat_all(server, text);
    send_track(server, c);
}

static void handle_state(RaceServer *server, Client *c, const uint8_t *p, int length)
{
    // The exact length is needed for the copy below, which takes the packet's full bike state.
    if (length < NET_STATE_PACKET_SIZE || c->stage != STAGE_RACING)
        return;
    ByteCursor in = byte_reader(p, length);
    in.position = 9;
    uint32_t race = byte_get(&in, 4);
    uint32_t clock = byte_get(&in, 4);
    uint32_t tick = byte_get(&in, 4);
    // Both tests are needed: the packet must be about the current race, and the client must have
    // been started in that race.
    if (race != server->race.id || race != c->race_id)
        return;
    // has_state is tested first because state_tick means nothing before the first state has come.
    if (c->has_state && tick <= c->state_tick)
        return; // older than what is kept: datagrams may come out of order
    // The bike state is passed on to the others byte for byte and not read here.
    memcpy(c->state, p + 21, sizeof c->state);
    c->state_tick = tick;
    c->has_state = 1;
    uint32_t now = race_clock(server);
    // The client returns the newest server clock it has seen, so the difference is the way there
    // and back: clock 1000 returned at 1016 gives 16 ticks, an eighth of a second. A clock of 0,
    // or one not behind ours, gives 0.
    c->ping = clock && now > clock ? now - clock : 0;
}

static void handle_ready(RaceServer *server, Client *c, uint32_t race)
{
    // Ready for a race that has been replaced meanwhile: the client is sent the restart instead.
    // This is also how a client started by answer_handshake with an old race id gets to the
    // current one.
    if (race != server->race.id) {
        if (c->stage == STAGE_STARTED || c->stage == STAGE_RACING) {
            c->stage = STAGE_RESTARTING;
            c->next_repeat = 0;
        }
        return;
    }
    // A repeated ready stops here; otherwise the gate times would be queued again.
    if (c->stage != STAGE_STARTED)
        return;
    c->stage = STAGE_RACING;
    c->has_state = 0;
    c->last_heard = server->now;
    // The gate times so far, for whoever comes in while the race runs.
    int slots[NET_SLOTS], n = 0;
    // new_race clears has_gate, so these times all belong to the current race.
    for (int slot = 0; slot < NET_SLOTS; slot++)
        if (&server->clients[slot] != c && server->clients[slot].has_gate)
            slots[n++] = slot;
    if (n > 0) {
        uint8_t payload[8 + (int)NET_SLOTS * (int)NET_TIMING_ENTRY];
        int length = (int)sizeof payload;
        timing_payload(payload, &length, race, slots, n, server);
        queue_reliable(server, c, NET_REL_TIMING, payload, length);
    }
    if (server->config.hostile)
        queue_hostile_messages(server, c);
}

static void handle_restart_ack(RaceServer *server, Client *c, uint32_t race)
{
    if (c->stage != STAGE_RESTARTING || race != server->race.id)
        return;
    // The whole handshake starts anew, so the client learns of riders and rider info that changed
    // since its last race. A second acknowledgment finds the stage changed and is ignored.
    c->stage = STAGE_HANDSHAKE;
    c->race_id = race;
    c->track_acked = 0;
    c->highest_acked = NET_NO_SLOT;
    send_track(server, c);
}

static void relay_timing(RaceServer *server, Client *c, const uint8_t *payload, int length)
{
    // 12 bytes are race, gate and tick.
    if (length < 12 || c->stage != STAGE_RACING)
        return;
    ByteCursor in = byte_reader(payload, length);
    uint32_t race = byte_get(&in, 4);
    int32_t gate = (int32_t)byte_get(&in, 4);
    int32_t tick = (int32_t)byte_get(&in, 4);
    if (race != server->race.id || gate < 0)
        return;
    // Stored first, since timing_payload reads the gate from the client. The stored time also
    // serves riders who become ready later.
    c->has_gate = 1;
    c->gate = gate;
    c->gate_tick = tick;
    int slot = (int)(c - server->clients);
    say(server, "%s passed gate %d at tick %d", c->name, gate, tick);
    uint8_t out[8 + NET_TIMING_ENTRY];
    int n = (int)sizeof out;
    timing_payload(out, &n, race, &slot, 1, server);
    // Only riders racing now get it from here; the others get it from handle_ready when they come
    // in.
    for (Client &other : server->clients)
        if (&other != c && other.stage == STAGE_RACING && other.race_id == race)
            queue_reliable(server, &other, NET_REL_TIMING, out, n);
}

// A client's reliable message whose turn has come: [13] subtype, [14..] payload.
static void handle_message(RaceServer *server, Client *c, const uint8_t *p, int length)
{
    const uint8_t *payload = p + NET_RELIABLE_HEADER;
    int n = length - NET_RELIABLE_HEADER;
    // Byte 13 follows type 1, slot 4, id 4 and sequence number 4. handle_reliable has checked that
    // the header is complete, so n is not below 0.
    switch (p[13]) {
    case NET_REL_TEXT: {
        // Room for a name of 63 bytes, ": ", the longest text and the ending zero.
        char text[NAME_SIZE + NET_TEXT_MAX + 3];
        int keep = n < NET_TEXT_MAX ? n : NET_TEXT_MAX;
        int at = snprintf(text, sizeof text, "%s: ", c->name);
        // Copied by count, because the payload carries no ending zero.
        memcpy(text + at, payload, (size_t)keep);
        text[at + keep] = 0;
        // The log names the sender but leaves out the text.
        say(server, "Chat from %s", c->name);
        chat_all(server, text);
        break;
    }
    case NET_REL_TIMING:
        relay_timing(server, c, payload, n);
        break;
    case NET_REL_RIDER_INFO:
        // The others see it from the next race on, when the riders are announced again.
        if (n > NET_INFO_MESSAGE_SIZE)
            n = NET_INFO_MESSAGE_SIZE;
        memcpy(c->info, payload, (size_t)n);
        c->info[n] = 0;
        c->info_length = n;
        name_from_info(c);
        say(server, "Slot %d is now %s", (int)(c - server->clients), c->name);
        break;
    default:
        break;
    }
}

static void handle_reliable(RaceServer *server, Client *c, const uint8_t *p, int length)
{
    if (length < NET_RELIABLE_HEADER || !joined(c))
        return;
    ByteCursor in = byte_reader(p, length);
    in.position = 9;
    uint32_t seq = byte_get(&in, 4);
    // Of the numbers ahead, 16 can be kept, each with its own place by seq % 16. If 10 is
    // expected, 11 to 26 are taken and 27 is not; no acknowledgment is sent for it, so the client
    // sends it again.
    if (seq > c->in_seq && seq - c->in_seq > EARLY_KEPT)
        return; // too far ahead to keep: it comes again
    // Acknowledged before the number is compared: an old message comes again because its
    // acknowledgment was lost, and without a new one the client would repeat it for ever.
    uint8_t ack[NET_RESTART_SIZE];
    ByteCursor out = begin(ack, (int)sizeof ack, NET_PKT_ACK);
    byte_put(&out, seq, 4);
    send_to(server, c, ack, out.position);
    if (seq < c->in_seq)
        return;
    if (seq > c->in_seq) {
        int i = (int)(seq % EARLY_KEPT);
        c->early_used[i] = 1;
        c->early[i].seq = seq;
        c->early[i].length = length;
        memcpy(c->early[i].bytes, p, (size_t)length);
        return;
    }
    // Counted before it is handled, so each message takes effect once.
    c->in_seq++;
    handle_message(server, c, p, length);
    // Works off the early arrivals that are now in turn: if 7 was missing and 8 and 9 are kept,
    // the arrival of 7 handles all three and 10 is expected next. The loop ends at the first gap.
    for (;;) {
        int i = (int)(c->in_seq % EARLY_KEPT);
        if (!c->early_used[i] || c->early[i].seq != c->in_seq || c->stage == STAGE_FREE)
            break;
        c->early_used[i] = 0;
        c->in_seq++;
        handle_message(server, c, c->early[i].bytes, c->early[i].length);
    }
}

static void handle_ack(Client *c, const uint8_t *p, int length)
{
    if (length < NET_HANDSHAKE_SIZE || c->out_count == 0)
        return;
    ByteCursor in = byte_reader(p, length);
    in.position = 9;
    // Only the head is in flight, so any other number is a repeat or belongs to a message sent
    // ahead of its turn. That one stays queued and is sent again when it becomes the head.
    if (byte_get(&in, 4) != c->out[c->out_head].seq)
        return;
    c->out_head = (c->out_head + 1) % OUT_QUEUE;
    c->out_count--;
    // Makes the next message due at once instead of after the old one's half second.
    c->resend_at = 0;
}

static Client *client_at(RaceServer *server, const NetAddress *from)
{
    for (Client &c : server->clients)
        if (c.stage != STAGE_FREE && c.address.address == from->address &&
            c.address.port == from->port)
            return &c;
    return nullptr;
}

static void handle_packet(RaceServer *server, const NetAddress *from, const uint8_t *p, int length)
{
    int type = p[0];
    // A hello comes before the sender has a slot and id, so it skips the checks below.
    if (type == NET_PKT_HELLO) {
        handle_hello(server, from, length);
        return;
    }
    Client *c = client_at(server, from);
    if (!c) {
        if (type == NET_PKT_DISCONNECT)
            send_disconnect(server, from); // lets a client we forgot stop asking
        return;
    }
    if (length < NET_DISCONNECT_SIZE)
        return;
    ByteCursor in = byte_reader(p, length);
    in.position = 1;
    uint32_t slot = byte_get(&in, 4);
    uint32_t id = byte_get(&in, 4);
    // The address alone is not enough. A packet with the wrong slot or id is dropped before
    // last_heard is renewed, so it cannot keep a client from timing out.
    if (slot != (uint32_t)(c - server->clients) || id != c->id)
        return;
    c->last_heard = server->now;
    // 0 stands for a packet too short to hold the field; the cases that use it test the length
    // themselves.
    uint32_t value = length >= NET_HANDSHAKE_SIZE ? byte_get(&in, 4) : 0;
    switch (type) {
    case NET_PKT_CLIENT_INFO:
        handle_client_info(server, c, p, length);
        break;
    case NET_PKT_TRACK_ACK:
        if (length >= NET_HANDSHAKE_SIZE)
            answer_handshake(server, c, value, NET_NO_SLOT);
        break;
    case NET_PKT_RIDER_ACK:
        if (length >= NET_RIDER_ACK_SIZE) {
            uint32_t highest = byte_get(&in, 4);
            // Compared as unsigned, before the cast, so large values cannot turn into negative
            // slots.
            if (highest < NET_SLOTS)
                answer_handshake(server, c, value, (int)highest);
        }
        break;
    case NET_PKT_READY:
        if (length >= NET_HANDSHAKE_SIZE)
            handle_ready(server, c, value);
        break;
    case NET_PKT_STATE:
        handle_state(server, c, p, length);
        break;
    case NET_PKT_RESTART_REQUEST:
        // Only a rider in the running race can ask, warm-up included. Repeated requests do nothing
        // after the first, which has moved the rider out of STAGE_RACING.
        if (length >= NET_HANDSHAKE_SIZE && value == 1 && c->stage == STAGE_RACING &&
            c->race_id == server->race.id && server->race.running)
            restart_race(server, c);
        break;
    case NET_PKT_RESTART:
        if (length >= NET_HANDSHAKE_SIZE)
            handle_restart_ack(server, c, value);
        break;
    case NET_PKT_DISCONNECT:
        // Answered before the drop, which wipes the address.
        send_disconnect(server, &c->address);
        drop_client(server, c, "disconnected");
        break;
    case NET_PKT_RELIABLE:
        handle_reliable(server, c, p, length);
        break;
    case NET_PKT_ACK:
        handle_ack(c, p, length);
        break;
    default:
        break;
    }
}

// The clock and the other riders' newest states, in as many datagrams as they need.
static void send_states(RaceServer *server, Client *c)
{
    uint32_t clock = race_clock(server);
    // Returns the client's own newest tick, or 0 while the server has no state from it.
    uint32_t echo = c->has_state ? c->state_tick : 0;
    int slots[NET_SLOTS], n = 0;
    for (int slot = 0; slot < NET_SLOTS; slot++) {
        const Client *r = &server->clients[slot];
        // Riders in warm-up are sent as well; a rider from another race or without a state yet is
        // not.
        if (r != c && r->stage == STAGE_RACING && r->race_id == c->race_id && r->has_state)
            slots[n++] = slot;
    }
    uint8_t p[NET_RECEIVE_SIZE];
    // Hostile mode sends empty state packets too, so that they can be broken.
    if (n == 0 && !(server->config.hostile && c->hostile_turn % 2)) {
        ByteCursor out = begin(p, (int)sizeof p, NET_PKT_CLOCK);
        byte_put(&out, c->race_id, 4);
        byte_put(&out, clock, 4);
        byte_put(&out, echo, 4);
        send_to(server, c, p, out.position);
        return;
    }
    // The test for first == 0 makes the loop run once even without riders, which gives the empty
    // packet for hostile mode. If 5 entries fitted, 12 riders would go out as 5, 5 and 2.
    for (int first = 0; first == 0 || first < n; first += ENTRIES_PER_PACKET) {
        int count = n - first < ENTRIES_PER_PACKET ? n - first : ENTRIES_PER_PACKET;
        ByteCursor out = begin(p, (int)sizeof p, NET_PKT_STATE);
        byte_put(&out, c->race_id, 4);
        byte_put(&out, clock, 4);
        byte_put(&out, echo, 4);
        byte_put(&out, (uint32_t)count, 4);
        for (int i = first; i < first + count; i++) {
            const Client *r = &server->clients[slots[i]];
            // The slot takes the low 6 bits and the ping those above: slot 5 with ping 16 is 5 +
            // 16 * 64 = 1029. Slots must stay below 64 for this.
            byte_put(&out, (uint32_t)slots[i] | r->ping << 6, 4);
            byte_put(&out, r->state_tick, 4);
            for (uint8_t b : r->state)
                byte_put(&out, b, 1);
        }
        send_to(server, c, p, out.position);
    }
}

static void resend_due(RaceServer *server)
{
    for (int slot = 0; slot < NET_SLOTS; slot++) {
        Client *c = &server->clients[slot];
        if (c->stage == STAGE_FREE)
            continue;
        // A rider in warm-up sends nothing until the next race: it is asked at the restart.
        int warm_up = c->stage == STAGE_RACING && c->position == NET_NO_SLOT;
        if (!warm_up && server->now - c->last_heard > server->config.silence_seconds) {
            // Before the drop, while the address is still there.
            send_disconnect(server, &c->address);
            drop_client(server, c, "silent too long");
            continue;
        }
        if (c->stage == STAGE_RESTARTING && server->now >= c->next_repeat) {
            // Repeated once a second until handle_restart_ack changes the stage.
            c->next_repeat = server->now + 1.0;
            send_short(server, c, NET_PKT_RESTART, server->race.id);
        }
        if (c->out_count > 0 && server->now >= c->resend_at) {
            // Only the head is sent, every half second until it is acknowledged, which keeps the
            // messages in order.
            c->resend_at = server->now + 0.5;
            const Datagram *m = &c->out[c->out_head];
            if (server->config.hostile && c->out_count > 1) {
                // The next message ahead of its turn: the client keeps it until this one is in.
                const Datagram *early = &c->out[(c->out_head + 1) % OUT_QUEUE];
                // Through send_raw, so this early copy is sent whole and brings no broken ones
                // with it.
                send_raw(server, server->socket, &c->address, early->bytes, early->length);
            }
            send_to(server, c, m->bytes, m->length);
        }
    }
}

void server_poll(RaceServer *server, double now)
{
    server->now = now;
    uint8_t p[NET_RECEIVE_SIZE + 1];
    // Takes in everything that has arrived before anything is sent, so the states passed on below
    // are the newest.
    for (;;) {
        NetAddress from;
        int length = udp_receive(server->socket, p, NET_RECEIVE_SIZE, &from);
        if (length < 0) {
            // A negative result without an error text means that nothing more is waiting.
            if (!udp_last_error)
                break;
            continue; // a refused send or an oversized datagram: on to the next
        }
        if (length > 0)
            handle_packet(server, &from, p, length);
    }
    if (server->stranger >= 0) {
        NetAddress from;
        while (udp_receive(server->stranger, p, NET_RECEIVE_SIZE, &from) >= 0)
            continue; // nothing a client sends the stranger is answered
    }
    // After the packets, so that acknowledgments from this poll count, and before resend_due, so
    // that messages queued up to here leave in the same poll.
    schedule_race(server);
    resend_due(server);
    if (now < server->next_send)
        return;
    // 4 / 128 = 0.03125 seconds; the cast keeps the division from giving 0. Counting from now, not
    // from the last due time, means a late poll is not followed by a burst of packets.
    server->next_send = now + (double)SEND_EVERY_TICKS / TICKS_PER_SECOND;
    for (Client &c : server->clients)
        if (c.stage == STAGE_RACING)
            send_states(server, &c);
}

// Overwrites one field in a finished packet in the same byte order the builders use.
static void put32_at(uint8_t *p, int at, uint32_t value)
{
    ByteCursor out = byte_writer(p + at, 4);
    byte_put(&out, value, 4);
}

static uint32_t get32_at(const uint8_t *p, int at)
{
    ByteCursor in = byte_reader(p + at, 4);
    return byte_get(&in, 4);
}

// A field out of range for the packet's kind: 0 when the kind has none to break.
static int break_range(uint8_t *p, int length, uint32_t turn)
{
    switch (p[0]) {
    case NET_PKT_WELCOME:
        put32_at(p, 1, NET_SLOTS + turn % 24);
        return 1;
    case NET_PKT_RIDER:
        // The slot comes after the type (1) and the race id (4).
        put32_at(p, 5, NET_SLOTS + turn % 24);
        return 1;
    case NET_PKT_START:
        // Starts one above NET_NO_SLOT, because that value itself is valid in a start packet and
        // means warm-up.
        put32_at(p, 5, NET_NO_SLOT + 1 + turn % 24);
        return 1;
    case NET_PKT_STATE: {
        if (length == NET_STATE_FIXED) {
            // The count lies behind type, race, clock and echo, 1 + 3 * 4 = 13. The packet holds
            // no entries but now claims 2 to 6.
            put32_at(p, 13, 2 + turn % 5); // entries counted that the datagram does not hold
            return 1;
        }
        int at = NET_STATE_FIXED;
        // Changes the slot bits of each entry and keeps the ping above them.
        for (uint32_t i = 0; at + NET_STATE_ENTRY_SIZE <= length; i++, at += NET_STATE_ENTRY_SIZE)
            put32_at(p, at, (get32_at(p, at) & ~63u) | (NET_SLOTS + (turn + i) % 24));
        return 1;
    }
    default:
        return 0;
    }
}

// A race id or sequence number the client must not take: 0 when the kind has none.
static int break_order(uint8_t *p, uint32_t turn)
{
    switch (p[0]) {
    case NET_PKT_RIDER:
    case NET_PKT_START:
    case NET_PKT_CLOCK:
    case NET_PKT_STATE:
        // Moves the race id at least 1000 ahead of the real one.
        put32_at(p, 1, get32_at(p, 1) + 1000 + turn);
        return 1;
    case NET_PKT_RESTART:
        put32_at(p, 1, 0); // not newer than any race
        return 1;
    case NET_PKT_RELIABLE: {
        uint32_t seq = get32_at(p, 1);
        // Far beyond the client's window (refused), or an old number (a repeat).
        put32_at(p, 1, turn % 2 || seq == 0 ? seq + 100000 : seq - 1);
        return 1;
    }
    case NET_PKT_ACK:
        // Acknowledges a message 7 numbers further on than the one received.
        put32_at(p, 1, get32_at(p, 1) + 7);
        return 1;
    default:
        return 0;
    }
}

static void send_garbage(RaceServer *server, Client *c, uint32_t turn)
{
    static const uint8_t types[] = {12, 19, 99, 255, NET_PKT_SERVER_FULL};
    static const int lengths[] = {1, 5, 40, 1200, 17};
    int n = (int)(sizeof types / sizeof types[0]);
    // One index picks both type and length: turn 7 gives 7 % 5 = 2, so type 99 with 40 bytes. The
    // buffer must hold the longest length in the table.
    int i = (int)(turn % (uint32_t)n);
    uint8_t p[1200];
    for (int k = 0; k < lengths[i]; k++)
        p[k] = (uint8_t)rng_next();
    p[0] = types[i];
    send_raw(server, server->socket, &c->address, p, lengths[i]);
}

static void hostile_variant(RaceServer *server, Client *c, const uint8_t *bytes, int length,
                            int kind, uint32_t turn)
{
    uint8_t p[NET_RECEIVE_SIZE];
    // The breakage is done on a copy, since send_to sends the original bytes right after.
    memcpy(p, bytes, (size_t)length);
    int n = length, send = 1;
    switch (kind) {
    case 0: // cut short: before its fixed fields end, or a state packet in the middle of an entry
        // Half an entry is cut off the end, so the count no longer fits the length. Other packets
        // end 1 to 3 bytes before their fixed fields do.
        if (p[0] == NET_PKT_STATE && n > NET_STATE_FIXED)
            n -= NET_STATE_ENTRY_SIZE / 2;
        else
            n = net_server_packet_fixed(p[0]) - 1 - (int)(turn % 3);
        // A packet whose fixed part is too short to cut leaves nothing to send.
        send = n > 0;
        break;
    case 1:
        send = break_range(p, n, turn);
        break;
    case 2:
        send = break_order(p, turn);
        break;
    case 3:
        send_garbage(server, c, turn);
        send = 0;
        break;
    default: // from another address, which the client must ignore
        if (server->stranger >= 0)
            send_raw(server, server->stranger, &c->address, p, n);
        send = 0;
        break;
    }
    if (send)
        send_raw(server, server->socket, &c->address, p, n);
}

static void hostile_extras(RaceServer *server, Client *c, const uint8_t *bytes, int length)
{
    enum { KINDS = 5 };
    // Counted per client, so each one gets the whole series of breakages whatever the others
    // receive.
    uint32_t turn = ++c->hostile_turn;
    // The handshake packets go out seldom, so each brings every kind of breakage; the clock and
    // states come 32 times a second and bring one now and then.
    if (bytes[0] != NET_PKT_STATE && bytes[0] != NET_PKT_CLOCK) {
        for (int kind = 0; kind < KINDS; kind++)
            hostile_variant(server, c, bytes, length, kind, turn);
    } else if (turn % 4 == 0) {
        // Every fourth packet, with the kind moving on each time: turns 4, 8, 12, 16 and 20 give
        // kinds 1, 2, 3, 4 and 0.
        hostile_variant(server, c, bytes, length, (int)(turn / 4 % KINDS), turn);
    }
}

// Timing and flags messages the client must see through: more entries counted than sent,
// slots out of range, its own slot, a gate below 0, a flag it does not know.
static void queue_hostile_messages(RaceServer *server, Client *c)
{
    uint8_t payload[8 + 3 * NET_TIMING_ENTRY];
    ByteCursor out = byte_writer(payload, (int)sizeof payload);
    byte_put(&out, c->race_id, 4);
    byte_put(&out, 1000, 4);
    const uint32_t entries[3][3] = {{99, 3, 400}, {(uint32_t)(c - server->clients), 2, 300},
                                    {NET_SLOTS - 1, (uint32_t)-5, 200}};
    for (const auto &e : entries)
        for (uint32_t v : e)
            byte_put(&out, v, 4);
    // Queued like real messages, with proper numbers, so the client takes them in turn and has to
    // judge the contents.
    queue_reliable(server, c, NET_REL_TIMING, payload, out.position);
    static const char flag[] = "arcade_on";
    // The size without the ending zero, as text payloads carry none.
    queue_reliable(server, c, NET_REL_FLAGS, (const uint8_t *)flag, (int)sizeof flag - 1);
}

// Riders fill the starting gates from the middle of the front row outward, then the rows behind
// (the game puts position k in row k / gates at gate k % gates), like a field lining up.
static void order_gates(RaceServer *server, int gates)
{
    // A gate count that cannot be used is replaced by a single row with room for every slot.
    if (gates <= 0 || gates > NET_SLOTS)
        gates = NET_SLOTS;
    int *order = server->gate_order;
    for (int i = 0; i < NET_SLOTS; i++)
        order[i] = i;
    // The row weighs 1000, more than the distance from the middle, so rows fill one after the
    // other. With 4 gates the middle is 1.5 and the order is 1, 2, 0, 3, then 5, 6, 4, 7; of two
    // equal distances the lower position goes first.
    auto before = [gates](int a, int b) {
        double middle = (gates - 1) / 2.0;
        double da = a / gates * 1000.0 + fabs(a % gates - middle);
        double db = b / gates * 1000.0 + fabs(b % gates - middle);
        return da < db || (da == db && a < b);
    };
    // An insertion sort: each position moves forward while it belongs before its neighbour.
    for (int i = 1; i < NET_SLOTS; i++)
        for (int j = i; j > 0 && before(order[j], order[j - 1]); j--) {
            int t = order[j];
            order[j] = order[j - 1];
            order[j - 1] = t;
        }
}

RaceServer *server_create(const ServerConfig *config)
{
    RaceServer *server = (RaceServer *)mem_alloc(sizeof *server);
    memset(server, 0, sizeof *server);
    server->config = *config;
    // Set after the memset, because 0 could be a real socket; -1 means none.
    server->socket = server->stranger = -1;
    // The track is loaded only for its digest and number of starting gates. Both are taken before
    // track_unload, and the track is not needed again while the server runs.
    track_dir = config->track;
    if (!track_load()) {
        say(server, "Can't load track '%s'", config->track);
        free(server);
        return nullptr;
    }
    memcpy(server->digest, track_digest, sizeof server->digest);
    order_gates(server, starting_gate_count);
    track_unload();
    track_dir = nullptr;

    server->socket = udp_open();
    // Keeps the port that udp_bind reports, which server_port hands out; -1 stands for a failure
    // of either step.
    server->port = server->socket < 0 ? -1 : udp_bind(server->socket, config->address, config->port);
    if (server->port < 0) {
        say(server, "Can't listen on %s:%d (%s)", config->address, config->port,
            udp_last_error ? udp_last_error : "no socket");
        if (server->socket >= 0)
            udp_close(server->socket);
        free(server);
        return nullptr;
    }
    if (config->hostile) {
        server->stranger = udp_open();
        // Port 0 lets the system choose one, so the stranger's address differs from the server's.
        // If this fails, the server still runs, just without that kind of breakage.
        if (server->stranger >= 0 && udp_bind(server->stranger, config->address, 0) < 0) {
            udp_close(server->stranger);
            server->stranger = -1;
        }
    }
    int32_t s = 0, us = 0;
    kova_clock(&s, &us);
    // Seeded before the first client can arrive, as the client ids are drawn from it.
    rng_seed((uint32_t)s * 1000003u ^ (uint32_t)us);
    for (Client &c : server->clients)
        clear_client(&c);
    Race *r = &server->race;
    // In ticks: 10 minutes are 10 * 60 * 128 = 76800.
    r->duration_ticks = config->minutes * 60 * TICKS_PER_SECOND;
    r->laps = config->laps;
    // A delay of 1.5 seconds becomes 192 ticks; fractions of a tick are dropped.
    r->gate_tick = (int)(config->gate_delay * TICKS_PER_SECOND);
    new_race(server);
    say(server, "Listening on %s:%d: %s, %d minutes, %d laps%s%s", config->address, server->port,
        config->track, config->minutes, config->laps, config->password ? ", with a password" : "",
        config->hostile ? ", hostile" : "");
    return server;
}

int server_port(const RaceServer *server)
{
    return server->port;
}

// Takes null. Each client is told once, while the socket is still open, and no answer is awaited.
void server_destroy(RaceServer *server)
{
    if (!server)
        return;
    for (Client &c : server->clients)
        if (c.stage != STAGE_FREE)
            send_disconnect(server, &c.address);
    udp_close(server->socket);
    if (server->stranger >= 0)
        udp_close(server->stranger);
    free(server);
}
