// The race server's client: the connection state machine, every packet in both directions, the
// server's clock and the remote riders' states.
#include "net/net_client.h"

#include "bike/bike_state.h"
#include "net/net_reliable.h"
#include "net/net_rider_info.h"
#include "platform/kova.h"
#include "race/race_start.h"
#include "race/snapshot.h"
#include "services/util/byte_cursor.h"
#include "services/util/memory.h"
#include "services/util/message.h"
#include "world/track_loader.h"

#include <stdio.h>
#include <string.h>

// Keeps one UDP connection to a race server, driven by net_tick, which opens the socket, takes in
// waiting packets and then sends. The handlers move net_state from contacting through client info,
// track, riders and race loaded to racing, and a restart leads back to the track step. Before
// racing, the packet that belongs to the current state is repeated at an interval until an answer
// changes the state, so lost datagrams need no other handling. During racing, net_tick sends
// timing, rider state and rider info instead. The state lives in globals, and net_reset returns
// the connection to idle.
const char *net_server_name;
const char *net_password;
NetAddress net_address;
int net_state;
// The game_clock of the last handshake send. Zero, as set_state leaves it, means the new state's
// packet doesn't wait for an interval counted from the previous send.
double net_last_send;
int net_client_id;
int net_race_id;
int net_race_duration;
int net_race_laps;
uint8_t net_track_digest[20];
// Highest rider slot received for this race, which the rider acknowledgment reports; NET_NO_SLOT
// until the first one arrives.
int net_highest_slot = NET_NO_SLOT;
// Newest clock received from the server. net_server_tick starts from the same value, but net_tick
// also advances it between packets.
int net_server_clock;
int net_gates_reported;
int net_pings[40];
int net_info_changed;
int net_no_arcade;
const double net_resend_interval = 1.0;
NetHooks net_hooks;

static void post(const char *text)
{
    msg_print(text);
}

// Sends and posts message, or the send error in its place (nothing when there is no name).
static void send_packet(const uint8_t *bytes, int length, const char *message)
{
    // A failed send isn't retried here; handshake packets go out again at the next interval.
    if (udp_send(net_socket, bytes, length, &net_address) < 0) {
        net_post_send_error();
        return;
    }
    if (message)
        post(message);
}

// Type, slot and client id: the start of every packet but the hello.
static ByteCursor begin_packet(uint8_t *bytes, int size, int type)
{
    // The header takes 1 + 4 + 4 = 9 bytes. The returned cursor stands just after it, so callers
    // append their own fields in order.
    ByteCursor c = byte_writer(bytes, size);
    byte_put(&c, (uint32_t)type, 1);
    byte_put(&c, (uint32_t)net_my_slot, 4);
    byte_put(&c, (uint32_t)net_client_id, 4);
    return c;
}

static void send_hello(void)
{
    uint8_t p[NET_HANDSHAKE_SIZE] = {};
    ByteCursor c = byte_writer(p, (int32_t)sizeof p);
    byte_put(&c, NET_PKT_HELLO, 1);
    // Tells the server only whether a password is set; the proof made from it goes out later with
    // the client info, once the client id is known.
    byte_put(&c, net_password ? 1 : 0, 1);
    byte_put(&c, 0, 3);
    // Zeros fill the place of the slot and client id, which aren't assigned yet. With 1 + 1 + 3 +
    // 4 bytes before it, the version starts at offset 9, where the short packets have their value.
    byte_put(&c, 0, 4);
    byte_put(&c, NET_CLIENT_VERSION, 4);
    send_packet(p, (int)sizeof p, "Contacting server\n");
}

// Packets 5, 9, 13 and 14: type, slot, client id and one number.
static void send_short(int type, uint32_t value, const char *message)
{
    uint8_t p[NET_HANDSHAKE_SIZE];
    ByteCursor c = begin_packet(p, (int)sizeof p, type);
    byte_put(&c, value, 4);
    send_packet(p, (int)sizeof p, message);
}

static void send_rider_ack(void)
{
    uint8_t p[NET_RIDER_ACK_SIZE];
    ByteCursor c = begin_packet(p, (int)sizeof p, NET_PKT_RIDER_ACK);
    byte_put(&c, (uint32_t)net_race_id, 4);
    byte_put(&c, (uint32_t)net_highest_slot, 4);
    char text[64];
    snprintf(text, sizeof text, "Sending bike acknowledgment %d\n", net_highest_slot);
    send_packet(p, (int)sizeof p, text);
}

static void send_disconnect(void)
{
    uint8_t p[NET_DISCONNECT_SIZE];
    begin_packet(p, (int)sizeof p, NET_PKT_DISCONNECT);
    send_packet(p, (int)sizeof p, "Disconnecting\n");
}

void net_send_client_info(void)
{
    uint8_t p[(int)NET_CLIENT_INFO_FIXED + (int)NET_INFO_PACKET_SIZE] = {};
    ByteCursor c = begin_packet(p, (int)sizeof p, NET_PKT_CLIENT_INFO);
    byte_put(&c, net_password_proof(net_password, net_client_id), 4);
    char text[NET_INFO_PACKET_SIZE];
    int n = net_format_rider_info(text, (int)sizeof text);
    memcpy(p + NET_CLIENT_INFO_FIXED, text, (size_t)n);
    // The text has no length field. Only its n bytes are sent after the fixed part, so the end of
    // the datagram marks the end of the text.
    send_packet(p, NET_CLIENT_INFO_FIXED + n, "Sending client info\n");
    net_info_changed = 0;
}

static Bike *player_bike(void)
{
    // Before a welcome, and after net_reset, net_my_slot holds no valid index, so callers must
    // expect null.
    if (net_my_slot < 0 || net_my_slot >= NET_SLOTS)
        return nullptr;
    return rider_bikes[net_my_slot];
}

void net_send_state(void)
{
    Bike *bike = player_bike();
    // Sends on every fourth tick, such as 8 and 12 but not 9, and only with a place in the race
    // and a bike.
    if (net_race_slot == NET_NO_SLOT || !bike || current_tick % 4 != 0)
        return;
    uint8_t p[NET_STATE_PACKET_SIZE];
    ByteCursor c = begin_packet(p, (int)sizeof p, NET_PKT_STATE);
    byte_put(&c, (uint32_t)net_race_id, 4);
    byte_put(&c, (uint32_t)net_server_clock, 4);
    byte_put(&c, (uint32_t)current_tick, 4);
    // The bike's record is packed straight into the packet after the 9 header bytes and three
    // numbers.
    bike_state_pack(bike, p + c.position);
    send_packet(p, (int)sizeof p, nullptr);
}

// Maps each waiting state to the packet that is repeated in it. Racing falls to the default
// because net_tick handles it separately.
static void send_state_packet(void)
{
    switch (net_state) {
    case NET_CONTACTING:
        send_hello();
        break;
    case NET_INFO_SENT:
        net_send_client_info();
        break;
    case NET_TRACK_ACKED:
        send_short(NET_PKT_TRACK_ACK, (uint32_t)net_race_id, "Sending track acknowledgment\n");
        break;
    case NET_RIDERS_ACKED:
        send_rider_ack();
        break;
    case NET_RACE_LOADED:
        send_short(NET_PKT_READY, (uint32_t)net_race_id, nullptr);
        break;
    case NET_RESTARTING:
        send_short(NET_PKT_RESTART, (uint32_t)net_race_id, "Sending restart\n");
        break;
    case NET_DISCONNECTING:
        send_disconnect();
        break;
    default:
        break;
    }
}

// Clearing the send time lets net_tick answer in the same call that received the packet, since it
// sends after processing packets.
static void set_state(int state)
{
    net_state = state;
    net_last_send = 0;
}

// A text running from offset to the datagram's end, terminated.
static void packet_text(char *out, int size, const uint8_t *packet, int length, int offset)
{
    net_copy_text(out, size, packet + offset, length - offset);
}

static void post_race_format(void)
{
    char text[64];
    if (race_duration_ticks <= 0) {
        snprintf(text, sizeof text, "%d laps", race_laps);
    } else {
        // Adding 0.5 before the cast rounds to the nearest minute: 7.6 becomes 8.1 and then 8.
        int minutes = (int)(race_duration_ticks * PHYSICS_TICK / 60.0 + 0.5);
        if (race_laps <= 0)
            snprintf(text, sizeof text, "%d minutes", minutes);
        else
            snprintf(text, sizeof text, "%d minutes + %d laps", minutes, race_laps);
    }
    post(text);
}

static void dropped_slot(const char *packet, uint32_t slot)
{
    if (debug_level)
        kova_log("Dropped a %s packet for slot %u\n", packet, slot);
}

static void handle_welcome(ByteCursor *c)
{
    // A repeated welcome is ignored, so the slot and client id can't change in the middle of a
    // connection.
    if (net_state != NET_CONTACTING)
        return;
    uint32_t slot = byte_get(c, 4);
    uint32_t id = byte_get(c, 4);
    uint32_t version = byte_get(c, 4);
    if (slot >= NET_SLOTS) {
        dropped_slot("welcome", slot);
        return;
    }
    // Both are stored before the version test because the disconnect packet carries them too.
    net_my_slot = (int)slot;
    net_client_id = (int)id;
    if (version != NET_PROTOCOL_VERSION) {
        post("Server version does not match client version\n");
        set_state(NET_DISCONNECTING);
    } else {
        set_state(NET_INFO_SENT);
    }
}

static void handle_track(ByteCursor *c, const uint8_t *packet, int length)
{
    if (net_state != NET_INFO_SENT && net_state != NET_RESTARTING)
        return;
    uint32_t race = byte_get(c, 4);
    // A race id of 0 accepts any race. After a restart, handle_restart has already stored the new
    // id, so a late track packet from the old race is dropped.
    if (net_race_id != 0 && race != (uint32_t)net_race_id)
        return;
    net_race_id = (int)race;
    net_race_duration = (int)byte_get(c, 4);
    net_race_laps = (int)byte_get(c, 4);
    net_gate_delay = (int)byte_get(c, 4);
    // The digest follows the type byte and four 4-byte numbers: 1 + 16 = 17.
    memcpy(net_track_digest, packet + 17, sizeof net_track_digest);
    // One byte more than the largest datagram, for the terminator.
    char name[NET_RECEIVE_SIZE + 1];
    packet_text(name, (int)sizeof name, packet, length, NET_TRACK_FIXED);
    int found = -1;
    for (int i = 0; i < track_count && found < 0; i++)
        if (track_ids[i] && strcmp(track_ids[i], name) == 0)
            found = i;
    if (found < 0) {
        char text[200];
        snprintf(text, sizeof text, "Can't find track '%.150s'\n", name);
        post(text);
        set_state(NET_DISCONNECTING);
        return;
    }
    net_track_name = mem_intern_string(track_ids[found]);
    // Everything below belongs to one race and must be empty before the rider packets fill it. A
    // leftover net_last_tick would make handle_entry reject the new race's states, whose ticks may
    // be lower.
    net_riders_clear();
    memset(net_slot_kinds, 0, sizeof net_slot_kinds);
    memset(net_last_tick, 0, sizeof net_last_tick);
    memset(net_pings, 0, sizeof net_pings);
    net_race_slot = net_highest_slot = NET_NO_SLOT;
    net_server_tick = net_server_clock = net_gates_reported = 0;
    snapshot_clear();
    set_state(NET_TRACK_ACKED);
}

// Reads the race id from the cursor as well as comparing it. Call it exactly once, before the
// fields that follow, and last in a condition.
static int for_this_race(ByteCursor *c)
{
    return byte_get(c, 4) == (uint32_t)net_race_id;
}

static void handle_rider(ByteCursor *c, const uint8_t *packet, int length)
{
    if ((net_state != NET_TRACK_ACKED && net_state != NET_RIDERS_ACKED) || !for_this_race(c))
        return;
    uint32_t slot = byte_get(c, 4);
    if (slot >= NET_SLOTS) {
        dropped_slot("rider", slot);
        return;
    }
    // Slots are taken in rising order only. With 4 as the highest, a repeated 4 is dropped and 6
    // is accepted, after which a late 5 is dropped. A dropped repeat leaves the state and send
    // time alone, so the acknowledgment keeps its interval.
    if (net_highest_slot != NET_NO_SLOT && (int)slot <= net_highest_slot)
        return;
    char info[NET_RECEIVE_SIZE + 1];
    packet_text(info, (int)sizeof info, packet, length, NET_RIDER_FIXED);
    net_parse_rider_info((int)slot, info);
    net_slot_kinds[slot] = GATE_NETWORK;
    net_highest_slot = (int)slot;
    set_state(NET_RIDERS_ACKED);
}

static void handle_start(ByteCursor *c, const uint8_t *packet, int length)
{
    if ((net_state != NET_TRACK_ACKED && net_state != NET_RIDERS_ACKED) || !for_this_race(c))
        return;
    uint32_t position = byte_get(c, 4);
    // NET_NO_SLOT itself is allowed and means no place at the gate: the race loads, but
    // net_send_state sends nothing.
    if (position > NET_NO_SLOT) {
        dropped_slot("start", position);
        return;
    }
    // Indexing by net_my_slot relies on the slot check that net_handle_packet makes before calling
    // this.
    net_slot_kinds[net_my_slot] = GATE_HUMAN;
    char info[NET_RECEIVE_SIZE + 1];
    packet_text(info, (int)sizeof info, packet, length, NET_RIDER_FIXED);
    net_parse_rider_info(net_my_slot, info);
    net_race_slot = (int)position;
    int record = net_hooks.record_demo ? net_hooks.record_demo() : 0;
    race_start(net_slot_kinds, 0, record, net_race_duration, net_race_laps, 0);
    set_state(NET_RACE_LOADED);
    // Compared after race_start. A mismatch replaces the state just set, before net_tick can send
    // the ready packet.
    if (memcmp(track_digest, net_track_digest, sizeof net_track_digest) != 0) {
        char text[200];
        snprintf(text, sizeof text,
                 "Client track modified - does not match server's track (%.100s)\n",
                 net_track_name ? net_track_name : "");
        post(text);
        set_state(NET_DISCONNECTING);
    }
}

static void echo_ping(uint32_t echo)
{
    // An echo of 0 carries no tick. Otherwise the ping is in ticks: an echo of 1188 received at
    // tick 1200 gives 12.
    if (echo != 0 && net_my_slot >= 0 && net_my_slot < NET_SLOTS)
        net_pings[net_my_slot] = current_tick - (int)echo;
}

static void handle_clock(uint32_t clock)
{
    // The first clock of a race sets the local tick to the server's; later ones leave current_tick
    // alone.
    if (net_server_clock == 0)
        current_tick = (int)clock;
    // Only a newer clock counts, so datagrams out of order can't move time back: after 500, a late
    // 480 changes nothing.
    if (clock > (uint32_t)net_server_clock) {
        net_server_clock = (int)clock;
        net_server_tick = (int)clock;
    }
    // The first clock after loading starts the racing state, whether it came in a clock packet or
    // with rider states.
    if (net_state == NET_RACE_LOADED) {
        post_race_format();
        set_state(NET_RACING);
    }
}

// One entry of the server's state packet: a remote rider's newer state.
static void handle_entry(const uint8_t *entry)
{
    ByteCursor c = byte_reader(entry, NET_STATE_ENTRY_SIZE);
    uint32_t word = byte_get(&c, 4);
    uint32_t tick = byte_get(&c, 4);
    const uint8_t *state = entry + 8;
    // The low six bits are the slot and the rest is the rider's ping: 773 = 12 * 64 + 5 gives slot
    // 5 and ping 12.
    uint32_t slot = word & 63;
    // An entry must name a remote rider with a bike and be newer than the last one taken, which
    // drops repeated and late states.
    if (slot >= NET_SLOTS || rider_kinds[slot] != SLOT_REMOTE || !rider_bikes[slot] ||
        tick <= (uint32_t)net_last_tick[slot])
        return;
    if (debug_level && net_last_tick[slot] == 0)
        kova_log("First state of rider %u at tick %u\n", slot, tick);
    // The bike takes the state along with the ticks passed since its last one, for example 8 from
    // tick 100 to 108. Without a place in the race, the state only goes into the snapshots. This
    // must run before net_last_tick is updated below.
    if (net_race_slot != NET_NO_SLOT)
        bike_state_unpack(rider_bikes[slot], state, 5, (int)(tick - (uint32_t)net_last_tick[slot]));
    net_pings[slot] = (int)(word >> 6);
    net_last_tick[slot] = (int)tick;
    snapshot_store((int)slot, (int)tick, state);
}

static void handle_states(ByteCursor *c, const uint8_t *packet, int length)
{
    uint32_t clock = byte_get(c, 4);
    uint32_t echo = byte_get(c, 4);
    uint32_t count = byte_get(c, 4);
    int offset = NET_STATE_FIXED;
    for (uint32_t i = 0; i < count; i++, offset += NET_STATE_ENTRY_SIZE) {
        // The count comes from the packet, so each entry is checked against the real length. On a
        // short packet the entries before the cut stay applied, but the clock isn't taken.
        if (offset + NET_STATE_ENTRY_SIZE > length) {
            post("State packet too small");
            return;
        }
        handle_entry(packet + offset);
        echo_ping(echo);
    }
    handle_clock(clock);
}

static void handle_restart(ByteCursor *c)
{
    if (net_state != NET_RACE_LOADED && net_state != NET_RACING)
        return;
    uint32_t race = byte_get(c, 4);
    // Only a higher race id starts a restart, so repeats of the same packet do nothing. Storing
    // the id here lets handle_track accept the new race's track packet.
    if (race > (uint32_t)net_race_id) {
        net_race_id = (int)race;
        net_state = NET_RESTARTING; // the acknowledgment waits for the resend interval
    }
}

void net_handle_packet(const uint8_t *packet, int length)
{
    if (length < 1 || length > NET_RECEIVE_SIZE)
        return;
    int type = packet[0];
    // The handlers read fixed offsets without checking again, so any field added to a packet's
    // fixed part must be counted in this minimum.
    if (length < net_server_packet_fixed(type)) {
        if (debug_level)
            kova_log("Dropped a short packet of type %d (%d bytes)\n", type, length);
        return;
    }
    // The handlers behind this flag use net_my_slot as an array index, so it must be tested before
    // they run.
    int slot_known = net_my_slot >= 0 && net_my_slot < NET_SLOTS;
    int in_race = net_state == NET_RACE_LOADED || net_state == NET_RACING;
    ByteCursor c = byte_reader(packet, length);
    byte_get(&c, 1);
    switch (type) {
    case NET_PKT_SERVER_FULL:
        post("Server is full\n");
        break;
    case NET_PKT_WELCOME:
        handle_welcome(&c);
        break;
    case NET_PKT_TRACK:
        if (slot_known)
            handle_track(&c, packet, length);
        break;
    case NET_PKT_RIDER:
        if (slot_known)
            handle_rider(&c, packet, length);
        break;
    case NET_PKT_START:
        if (slot_known)
            handle_start(&c, packet, length);
        break;
    case NET_PKT_CLOCK:
        if (slot_known && in_race && for_this_race(&c)) {
            uint32_t clock = byte_get(&c, 4);
            echo_ping(byte_get(&c, 4));
            handle_clock(clock);
        }
        break;
    case NET_PKT_STATE:
        if (slot_known && in_race && for_this_race(&c))
            handle_states(&c, packet, length);
        break;
    case NET_PKT_RESTART:
        if (slot_known)
            handle_restart(&c);
        break;
    case NET_PKT_DISCONNECT:
        post("Disconnected\n");
        // This closes the socket and sets it to -1, which also ends the receive loop in
        // net_process_packets.
        net_reset();
        break;
    case NET_PKT_MESSAGE: {
        char text[NET_RECEIVE_SIZE + 1];
        packet_text(text, (int)sizeof text, packet, length, 1);
        post(text);
        // A message ends the connection: from here net_tick repeats the disconnect packet until
        // the server's own disconnect arrives.
        set_state(NET_DISCONNECTING);
        break;
    }
    case NET_PKT_RELIABLE:
        net_handle_reliable(packet, length);
        break;
    case NET_PKT_ACK:
        net_handle_ack(packet, length);
        break;
    default:
        break;
    }
}

void net_process_packets(void)
{
    uint8_t buffer[NET_RECEIVE_SIZE + 1];
    // The socket is tested on every round because a handled packet may have closed it.
    while (net_socket != -1) {
        NetAddress from;
        int length = net_receive(net_socket, buffer, NET_RECEIVE_SIZE, &from);
        // A negative length ends the loop both on an error and when nothing is waiting;
        // udp_last_error tells the two apart.
        if (length < 0) {
            if (udp_last_error)
                post(udp_last_error);
            return;
        }
        // Datagrams from any other address or port are skipped before their content is looked at.
        if (from.address != net_address.address || from.port != net_address.port)
            continue;
        net_handle_packet(buffer, length);
    }
}

static int connect_to_server(void)
{
    if (!udp_resolve(&net_address, net_server_name, NET_DEFAULT_PORT)) {
        post("Can't resolve address\n");
        // Clearing the name stops net_tick from trying again on every tick.
        net_server_name = nullptr;
        return 0;
    }
    int s = udp_open();
    if (s < 0) {
        post("Can't create socket\n");
        net_server_name = nullptr;
        return 0;
    }
    net_socket = s;
    net_state = NET_CONTACTING;
    // The hello goes out right here, so the first repeat is due one full interval later.
    net_last_send = game_clock;
    send_hello();
    return 1;
}

void net_tick(void)
{
    if (!net_server_name)
        return;
    if (net_socket == -1 && !connect_to_server())
        return;
    // Counts on locally between the server's clock packets; 0 means no clock has come yet.
    if (net_server_tick > 0)
        net_server_tick++;
    Bike *player = player_bike();
    // The player's own state is stored for the current tick before packets are handled, since the
    // first clock may change current_tick.
    if (net_race_slot < NET_NO_SLOT && player) {
        uint8_t record[BIKE_STATE_SIZE];
        bike_state_pack(player, record);
        snapshot_store(net_my_slot, current_tick, record);
    }
    net_process_packets();
    // A disconnect packet may have reset everything, and the sends below need an open socket.
    if (net_socket == -1)
        return;
    net_reliable_resend();
    if (net_state == NET_RACING) {
        net_send_timing();
        net_send_state();
        net_send_rider_info();
        return;
    }
    // With a last send at 10.0 and an interval of 1.0, the next goes out once the clock reaches
    // 11.0.
    if (game_clock < net_last_send + net_resend_interval)
        return;
    net_last_send = game_clock;
    send_state_packet();
}

void net_disconnect(void)
{
    if (net_socket == -1)
        return;
    // Must come before the reset, which clears the socket, slot and client id that this packet
    // needs. It is sent once, without waiting for an answer.
    send_disconnect();
    net_reset();
}

void net_reset(void)
{
    if (net_socket != -1)
        udp_close(net_socket);
    net_socket = -1;
    // With no name net_tick returns at once, so the client stays idle until a new server is set.
    // The password and the address keep their values.
    net_server_name = nullptr;
    net_state = NET_CONTACTING;
    net_my_slot = NET_NO_SLOT;
    net_race_slot = NET_NO_SLOT;
    net_client_id = net_race_id = net_race_duration = net_race_laps = net_gate_delay = 0;
    net_server_clock = net_server_tick = net_gates_reported = 0;
    net_info_changed = net_no_arcade = 0;
    net_last_send = 0;
    net_reliable_clear();
}

void net_request_restart(void)
{
    if (net_socket == -1 || net_state != NET_RACING)
        return;
    // Sent once per call, with the state unchanged; the client leaves racing only when the
    // server's restart packet arrives.
    send_short(NET_PKT_RESTART_REQUEST, 1, "Requesting restart\n");
}
