// The race server's client against a scripted server on loopback: the handshake packets byte by
// byte, their resends, the messages of a refused connection, the race start on the sample track,
// the server's states and clock, restarts, and the rider info and timing messages.
#include "bike/bike.h"
#include "net/net_client.h"
#include "net/net_reliable.h"
#include "net/net_rider_info.h"
#include "race/race_start.h"
#include "race/snapshot.h"
#include "race/timing.h"
#include "services/util/message.h"
#include "tests/bike/dynamics_world.h"
#include "tests/net/net_peer.h"
#include "tests/race/race_cleanup.h"
#include "tools/sample_track.h"
#include "world/track_loader.h"

#include <array>
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <unistd.h>

namespace {

// Steps the client by hand against the scripted peer: a packet is sent, one tick moves the game
// clock and runs net_tick, and the reply and the client's globals are checked. NetClient starts
// before any contact and can carry it through the welcome. NetRace adds a loaded track and takes
// it on through track, rider and start to the first clock, which begins the race. Time moves just
// when a tick is given seconds, so a plain tick handles packets without setting off resends.
// Draining the peer before a step discards older packets that would be taken for the answer.
const int MY_SLOT = 2, CLIENT_ID = 55, RACE_ID = 9;

// One type byte, then each number in four bytes, then the text without a terminator. Three numbers
// and no text make the 13 bytes seen in many checks below.
Bytes packet(int type, std::initializer_list<uint32_t> numbers, const std::string &text = "")
{
    Bytes b = {(uint8_t)type};
    for (uint32_t n : numbers)
        put32(b, n);
    put_text(b, text);
    return b;
}

// The four numbers end at byte 17 and the digest at byte 37, where the name begins. The fixed 500
// is the gate delay that the handshake test reads back.
Bytes track_packet(uint32_t race, int duration, int laps, const uint8_t digest[20],
                   const std::string &name)
{
    Bytes b = packet(NET_PKT_TRACK, {race, (uint32_t)duration, (uint32_t)laps, 500});
    b.insert(b.end(), digest, digest + 20);
    put_text(b, name);
    return b;
}

// Supplies the rider whose text the client sends. The empty strings stay visible in it as empty
// fields between the bars.
void local_rider(NetLocalRider *r)
{
    *r = {"cz250", "@rider_body-alt1.png", "", "@wheels-alt1.png", "", "7", "Sam"};
}

// The client pointed at the peer through net_server_name, as the Multiplayer screen does it.
struct NetClient : ::testing::Test {
    // Without an open client socket the peer has no address to send to until it has received a
    // packet, so a test has to take the hello before it answers.
    NetPeer peer{false};
    std::string server;
    void SetUp() override
    {
        // Each test starts 1000 seconds after the one before, at 1000, 2000 and so on, so a time
        // left in the client's globals never lies in the future.
        static double base = 0; // game time only grows over the run
        base += 1000.0;
        game_clock = base;
        server = peer.name();
        // The client gets a bare pointer into this string, so the string is a member and lasts
        // through the test.
        net_server_name = server.c_str();
        net_hooks = {};
        net_hooks.local_rider = local_rider;
    }
    void TearDown() override
    {
        net_password = nullptr;
        net_hooks = {};
    }
    // Lets loopback deliver, then runs one tick of the client.
    void tick(double seconds = 0.0)
    {
        usleep(3000);
        // The clock moves before net_tick, so a resend that falls due is sent within this same
        // tick.
        game_clock += seconds;
        net_tick();
    }
    Bytes expect_sent(int type, size_t size)
    {
        Bytes b = peer.receive();
        EXPECT_EQ(b.size(), size) << type;
        // An empty packet is shown as -1, which no type equals, instead of reading its first byte.
        EXPECT_EQ(b.empty() ? -1 : b[0], type);
        return b;
    }
    // Brings the client past the welcome. The hello has to be received before the reply is sent,
    // and the last tick both handles the welcome and sends what follows it: client info, or a
    // disconnect when the version is wrong.
    void welcome(uint32_t version = NET_PROTOCOL_VERSION)
    {
        peer.drain();
        tick();
        expect_sent(NET_PKT_HELLO, 13);
        peer.send(packet(NET_PKT_WELCOME, {MY_SLOT, CLIENT_ID, version}));
        tick(1.0);
    }
};

TEST_F(NetClient, HelloLeavesAtOnceAndRepeatsEverySecond)
{
    int mark = message_mark();
    tick();
    ASSERT_NE(net_socket, -1);
    EXPECT_EQ(net_state, NET_CONTACTING);
    Bytes hello = expect_sent(NET_PKT_HELLO, 13);
    // Type 0 and three numbers: the first is 0 without a password, and the third is the client's
    // version.
    EXPECT_EQ(hello, (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, NET_CLIENT_VERSION, 0, 0, 0}));
    tick(0.5);
    EXPECT_TRUE(peer.drain().empty());
    // 0.5 s after the first hello nothing is sent; at 1.01 s in all the next one goes.
    tick(0.51);
    expect_sent(NET_PKT_HELLO, 13);
    EXPECT_EQ(messages_since(mark),
              (std::vector<std::string>{"Contacting server\n", "Contacting server\n"}));

    net_password = "secret";
    tick(1.01);
    // Byte 1 is the low byte of the first number, which becomes 1 once a password is set.
    EXPECT_EQ(expect_sent(NET_PKT_HELLO, 13)[1], 1);

    peer.send(packet(NET_PKT_SERVER_FULL, {}));
    tick();
    EXPECT_EQ(newest_message(), "Server is full\n");
    // A full server doesn't end the attempt; the client stays in the contacting state.
    EXPECT_EQ(net_state, NET_CONTACTING);
}

TEST_F(NetClient, UnresolvableServerIsForgotten)
{
    net_server_name = "127.0.0.1:abc";
    tick();
    EXPECT_EQ(newest_message(), "Can't resolve address\n");
    // The name is dropped, so later ticks have no server left to look up.
    EXPECT_EQ(net_server_name, nullptr);
    EXPECT_EQ(net_socket, -1);
}

TEST_F(NetClient, WelcomeWithPasswordGivesClientInfoWithTheProof)
{
    // The password and the id together spell a text of known digest f71c2710...
    net_password = "abcdefghijklmnopqrstuv";
    // The letters are packed lowest byte first, so their bytes on the wire spell "wxyz" in order
    // and continue the password's alphabet.
    const uint32_t id = 'w' | 'x' << 8 | 'y' << 16 | (uint32_t)'z' << 24;
    tick();
    expect_sent(NET_PKT_HELLO, 13);
    peer.send(packet(NET_PKT_WELCOME, {MY_SLOT, id, NET_PROTOCOL_VERSION}));
    // Raised by hand to show that client info also settles a pending change, since it carries the
    // same text.
    net_info_changed = 1;
    tick(1.0);
    EXPECT_EQ(net_state, NET_INFO_SENT);
    EXPECT_EQ(net_my_slot, MY_SLOT);
    const std::string info = "cz250|@rider_body-alt1.png||@wheels-alt1.png|\n7\nSam";
    // 41 bytes come before the text: the type, the slot, the id and the proof make 13, and 28 zero
    // bytes follow.
    Bytes b = expect_sent(NET_PKT_CLIENT_INFO, 41 + info.size());
    EXPECT_EQ(get32(b, 1), (uint32_t)MY_SLOT);
    EXPECT_EQ(get32(b, 5), id);
    // The digest's first four bytes f7 1c 27 10 are read as one number and sent lowest byte first,
    // so they appear reversed.
    EXPECT_EQ(Bytes(b.begin() + 9, b.begin() + 13), (Bytes{0x10, 0x27, 0x1c, 0xf7}));
    EXPECT_EQ(Bytes(b.begin() + 13, b.begin() + 41), Bytes(28, 0));
    EXPECT_EQ(std::string(b.begin() + 41, b.end()), info);
    EXPECT_EQ(newest_message(), "Sending client info\n");
    EXPECT_EQ(net_info_changed, 0);

    net_password = nullptr;
    tick(1.0);
    // The resend is built afresh: with the password gone its proof is 0.
    EXPECT_EQ(get32(expect_sent(NET_PKT_CLIENT_INFO, 41 + info.size()), 9), 0u);
}

TEST_F(NetClient, WelcomeIsTakenOnlyWhileContactingAndWithASlot)
{
    tick();
    expect_sent(NET_PKT_HELLO, 13);
    // Slots run from 0 to 39, so 40 is the first invalid one, and 0xffffffff would be -1 as a
    // signed number. The last packet has 12 bytes where 13 are needed.
    const Bytes refused[] = {
        packet(NET_PKT_WELCOME, {40, CLIENT_ID, NET_PROTOCOL_VERSION}),
        packet(NET_PKT_WELCOME, {0xffffffff, CLIENT_ID, NET_PROTOCOL_VERSION}),
        Bytes{NET_PKT_WELCOME, 1, 0, 0, 0, 5, 0, 0, 0, 4, 0, 0}, // one byte short
    };
    for (const Bytes &b : refused) {
        peer.send(b);
        tick();
        EXPECT_EQ(net_state, NET_CONTACTING);
        EXPECT_EQ(net_my_slot, NET_NO_SLOT);
    }
    peer.send(packet(NET_PKT_WELCOME, {MY_SLOT, CLIENT_ID, NET_PROTOCOL_VERSION}));
    tick();
    peer.send(packet(NET_PKT_WELCOME, {7, 1, NET_PROTOCOL_VERSION})); // not contacting any more
    tick();
    EXPECT_EQ(net_my_slot, MY_SLOT);
    EXPECT_EQ(net_client_id, CLIENT_ID);
}

TEST_F(NetClient, WrongVersionDisconnectsUntilTheServerAnswers)
{
    welcome(3);
    // Stepping back two messages gives the one before the newest, as "Disconnecting" already
    // follows it.
    EXPECT_EQ(messages_since(message_mark() - 2)[0],
              "Server version does not match client version\n");
    EXPECT_EQ(net_state, NET_DISCONNECTING);
    // The first round takes the packet sent during welcome, the second the one repeated a second
    // later. It repeats because the server has not answered yet.
    for (int i = 0; i < 2; i++) {
        Bytes b = expect_sent(NET_PKT_DISCONNECT, 9);
        EXPECT_EQ(get32(b, 1), (uint32_t)MY_SLOT);
        EXPECT_EQ(get32(b, 5), (uint32_t)CLIENT_ID);
        EXPECT_EQ(newest_message(), "Disconnecting\n");
        tick(1.0);
    }
    peer.drain();
    peer.send(packet(NET_PKT_DISCONNECT, {}));
    tick();
    EXPECT_EQ(newest_message(), "Disconnected\n");
    EXPECT_EQ(net_socket, -1);
    // Forgetting the name keeps the next tick from contacting the same server again.
    EXPECT_EQ(net_server_name, nullptr);
    EXPECT_EQ(net_my_slot, NET_NO_SLOT);
}

TEST_F(NetClient, ServerTextEndsTheConnection)
{
    welcome();
    peer.drain();
    int mark = message_mark();
    peer.send(packet(NET_PKT_MESSAGE, {}, "Kicked: %s%n"));
    tick();
    // The percent signs come out unchanged, so the server's text is shown as data and not used as
    // a format.
    EXPECT_EQ(messages_since(mark), (std::vector<std::string>{"Kicked: %s%n", "Disconnecting\n"}));
    EXPECT_EQ(net_state, NET_DISCONNECTING);
}

// A track list with the sample track, and a fixture that can run the whole handshake on it.
struct NetRace : NetClient {
    DynamicsWorld world;
    const char *ids[1] = {SAMPLE_TRACK};
    uint8_t digest[20];
    void SetUp() override
    {
        NetClient::SetUp();
        ASSERT_TRUE(world.sample_track());
        // A copy of the digest, so a test can alter what the server claims without touching the
        // loaded track's own.
        memcpy(digest, track_digest, sizeof digest);
        track_ids = track_names = ids;
        track_count = 1;
        current_tick = 0;
    }
    void TearDown() override
    {
        // The client is reset while the track lists and the race still exist. The lists are
        // cleared afterwards because they point at a member of this fixture.
        net_reset();
        race_test_cleanup();
        track_ids = track_names = nullptr;
        track_count = 0;
        NetClient::TearDown();
    }
    // Welcome, track, a rider in slot 5 and the start at position 0; the client then sends ready.
    void start_race(int duration, int laps)
    {
        welcome();
        // The rider's text is 51 characters, which makes a datagram of 92 bytes. Taking it here
        // leaves the track acknowledgment as the next packet.
        expect_sent(NET_PKT_CLIENT_INFO, 41 + 51);
        peer.send(track_packet(RACE_ID, duration, laps, digest, SAMPLE_TRACK));
        tick(1.0);
        // Each stage is asserted before the next packet, since the client takes a packet only in
        // the state it belongs to. A failed assert leaves just this helper, not the test that
        // called it.
        ASSERT_EQ(net_state, NET_TRACK_ACKED);
        peer.send(packet(NET_PKT_RIDER, {RACE_ID, 5}, "bk125|@rider_body-alt1.png\n12\nBob"));
        tick(1.0);
        ASSERT_EQ(net_state, NET_RIDERS_ACKED);
        peer.drain();
        peer.send(packet(NET_PKT_START, {RACE_ID, 0}, "cz250\n7\nSam"));
        tick(1.0);
    }
    // The tick passes no time, so only the clock packet is handled.
    void clock(uint32_t server_clock, uint32_t echo = 0)
    {
        peer.send(packet(NET_PKT_CLOCK, {RACE_ID, server_clock, echo}));
        tick();
    }
};

TEST_F(NetRace, HandshakePacketsAndTheRaceFormat)
{
    struct Case {
        int duration, laps;
        const char *format;
    };
    // A second has 128 ticks and minutes are rounded to the nearest: 90 s is 1.5 minutes and reads
    // 2, while 20 s reads 0. With no laps only the minutes are named, and with no duration only
    // the laps.
    const Case cases[] = {
        {90 * 128, 0, "2 minutes"},
        {0, 3, "3 laps"},
        {20 * 128, 3, "0 minutes + 3 laps"},
    };
    for (const Case &c : cases) {
        welcome();
        peer.drain();
        peer.send(track_packet(RACE_ID, c.duration, c.laps, digest, SAMPLE_TRACK));
        tick(1.0);
        ASSERT_EQ(net_state, NET_TRACK_ACKED) << c.format;
        Bytes ack = expect_sent(NET_PKT_TRACK_ACK, 13);
        EXPECT_EQ(ack, packet(NET_PKT_TRACK_ACK, {MY_SLOT, CLIENT_ID, RACE_ID}));
        EXPECT_EQ(newest_message(), "Sending track acknowledgment\n");
        EXPECT_STREQ(net_track_name, SAMPLE_TRACK);
        EXPECT_EQ(net_gate_delay, 500);

        peer.send(packet(NET_PKT_RIDER, {RACE_ID, 5}, "bk125\n12\nBob"));
        tick(1.0);
        EXPECT_EQ(expect_sent(NET_PKT_RIDER_ACK, 17),
                  packet(NET_PKT_RIDER_ACK, {MY_SLOT, CLIENT_ID, RACE_ID, 5}));
        EXPECT_EQ(newest_message(), "Sending bike acknowledgment 5\n");
        for (uint32_t slot : {5u, 3u, 40u}) { // not above the highest, or no slot at all
            peer.send(packet(NET_PKT_RIDER, {RACE_ID, slot}, "av250\n1\nEve"));
            tick();
        }
        peer.send(packet(NET_PKT_RIDER, {RACE_ID + 1, 6}, "av250\n1\nEve")); // another race
        tick();
        // Riders are accepted in rising slot order. A repeated 5 and a lower 3 change nothing, so
        // Bob keeps his place and Eve appears nowhere.
        EXPECT_EQ(net_highest_slot, 5);
        EXPECT_STREQ(net_riders[5].name, "Bob");
        EXPECT_EQ(net_slot_kinds[5], GATE_NETWORK);

        peer.send(packet(NET_PKT_START, {RACE_ID, 41}, "cz250\n7\nSam")); // no such position
        tick();
        // A bad position leaves the state as it was, and the valid start that follows is still
        // accepted.
        EXPECT_EQ(net_state, NET_RIDERS_ACKED);
        peer.send(packet(NET_PKT_START, {RACE_ID, 0}, "cz250\n7\nSam"));
        tick(1.0);
        ASSERT_EQ(net_state, NET_RACE_LOADED) << c.format;
        EXPECT_EQ(net_race_slot, 0);
        EXPECT_EQ(rider_kinds[MY_SLOT], SLOT_PLAYER);
        EXPECT_EQ(rider_kinds[5], SLOT_REMOTE);
        EXPECT_NE(rider_bikes[5], nullptr);
        peer.drain();
        tick(1.0);
        EXPECT_EQ(expect_sent(NET_PKT_READY, 13),
                  packet(NET_PKT_READY, {MY_SLOT, CLIENT_ID, RACE_ID}));

        clock(1000);
        EXPECT_EQ(net_state, NET_RACING);
        EXPECT_EQ(current_tick, 1000); // the first clock sets the race clock
        EXPECT_EQ(net_server_tick, 1000);
        // The format is announced with the first clock, when the race really begins.
        EXPECT_EQ(newest_message(), c.format);
        // Takes everything back to the state before contact for the next format. The reset drops
        // the server name and the cleanup ends the race, so the track is loaded and the name set
        // again.
        net_reset();
        race_test_cleanup();
        ASSERT_TRUE(world.sample_track());
        net_server_name = server.c_str();
        peer.drain();
    }
}

TEST_F(NetRace, StatePacketsGoOutOnEveryFourthTick)
{
    start_race(0, 3);
    clock(1000);
    ASSERT_EQ(net_state, NET_RACING);
    peer.drain();
    current_tick = 1001;
    // Calls net_tick directly, so there is no delay and the game clock stands still. The ticks
    // 1001 to 1128 hold 32 multiples of four, from 1004 to 1128.
    for (int i = 0; i < 128; i++, current_tick++)
        net_tick();
    std::vector<Bytes> sent = peer.drain();
    int states = 0;
    for (const Bytes &b : sent) {
        if (b[0] != NET_PKT_STATE)
            continue;
        states++;
        // The type and five numbers take 21 bytes, which leaves 39 for the bike. The number at 13
        // is the server's clock handed back, and the one at 17 is the client's own tick.
        ASSERT_EQ(b.size(), 60u);
        EXPECT_EQ(get32(b, 1), (uint32_t)MY_SLOT);
        EXPECT_EQ(get32(b, 5), (uint32_t)CLIENT_ID);
        EXPECT_EQ(get32(b, 9), (uint32_t)RACE_ID);
        EXPECT_EQ(get32(b, 13), 1000u);
        EXPECT_EQ(get32(b, 17) % 4, 0u);
    }
    EXPECT_EQ(states, 32); // one second of ticks
    // The player's own states went into its history.
    EXPECT_EQ(snapshot_ticks[MY_SLOT][snapshot_newest[MY_SLOT]], current_tick - 1);
}

TEST_F(NetRace, UnknownAndChangedTracksAreRefused)
{
    welcome();
    int mark = message_mark();
    peer.send(track_packet(RACE_ID, 0, 3, digest, "nowhere"));
    tick();
    // An unknown name is refused as soon as the track packet arrives.
    EXPECT_EQ(messages_since(mark)[0], "Can't find track 'nowhere'\n");
    EXPECT_EQ(net_state, NET_DISCONNECTING);
    net_reset();

    net_server_name = server.c_str();
    // One flipped bit makes the digest differ. It still passes the track and rider stages, which
    // start_race asserts, and is refused only at the start.
    digest[0] ^= 1;
    mark = message_mark();
    start_race(0, 3);
    EXPECT_EQ(messages_since(mark).end()[-2],
              "Client track modified - does not match server's track (rabbithill)\n");
    EXPECT_EQ(net_state, NET_DISCONNECTING);
}

Bytes state_packet(uint32_t server_clock, uint32_t echo, std::vector<std::pair<uint32_t, uint32_t>> entries,
                   int cut = 0)
{
    // The count always matches the entries given; "cut" then removes bytes from the end, so a
    // packet can promise more than it holds.
    Bytes b = packet(NET_PKT_STATE, {RACE_ID, server_clock, echo, (uint32_t)entries.size()});
    for (auto [word, tick] : entries) {
        put32(b, word);
        put32(b, tick);
        Bytes state(BIKE_STATE_SIZE, 0);
        // Marks the otherwise zero state with the low byte of its tick, so the history can be
        // checked for the right one: 1003 gives 235.
        state[0] = (uint8_t)tick;
        b.insert(b.end(), state.begin(), state.end());
    }
    b.resize(b.size() - cut);
    return b;
}

TEST_F(NetRace, ServerStatesFillTheHistoryPingsAndClock)
{
    start_race(0, 3);
    clock(1000);
    current_tick = 1010;
    const uint32_t ping7 = 7u << 6;
    // An entry's word has the slot in its low six bits and the ping above them: 5 with ping 7 is 5
    // + 448 = 453. Slot 39 is valid but has no rider, and 63 is no slot at all.
    peer.send(state_packet(1004, 1006, {{5 | ping7, 1003}, {39, 1003}, {63, 1}}));
    tick();
    EXPECT_EQ(net_last_tick[5], 1003);
    EXPECT_EQ(net_pings[5], 7);
    // Our own ping is the current tick less the echoed one, 1010 - 1006 = 4.
    EXPECT_EQ(net_pings[MY_SLOT], 4);
    EXPECT_EQ(snapshot_ticks[5][snapshot_newest[5]], 1003);
    EXPECT_EQ(snapshot_history[5][snapshot_newest[5]][0], (uint8_t)1003);
    EXPECT_EQ(net_server_clock, 1004);
    EXPECT_EQ(net_last_tick[39], 0); // no remote rider there

    struct Case {
        const char *what;
        Bytes packet;
        int last_tick, my_ping, clock;
    };
    const Case cases[] = {
        {"stale entry: skipped, ping from the echo", state_packet(1008, 1009, {{5, 1002}}), 1003,
         1, 1008},
        {"no entries: only the clock", state_packet(1012, 1000, {}), 1003, 1, 1012},
        {"entry cut short: nothing more", state_packet(1020, 1000, {{5, 1015}}, 1), 1003, 1, 1012},
        {"older clock kept", state_packet(1011, 0, {{5, 1016}}), 1016, 1, 1012},
    };
    // The cases run in order on the same client, so each expects what the earlier ones left. The
    // cut packet doesn't even move the clock to 1020. In the last, the clock 1011 is older than
    // 1012 and is dropped, but the rider's tick 1016 is newer than 1003 and is taken.
    for (const Case &c : cases) {
        peer.send(c.packet);
        tick();
        EXPECT_EQ(net_last_tick[5], c.last_tick) << c.what;
        EXPECT_EQ(net_pings[MY_SLOT], c.my_ping) << c.what;
        EXPECT_EQ(net_server_clock, c.clock) << c.what;
    }
    // Comes from the cut packet; the complete one after it says nothing.
    EXPECT_EQ(newest_message(), "State packet too small");
}

TEST_F(NetRace, RestartAnnouncesANewRace)
{
    start_race(0, 3);
    clock(1000);
    peer.send(packet(NET_PKT_RESTART, {RACE_ID}));
    tick();
    // A restart that names the race already running is ignored.
    EXPECT_EQ(net_state, NET_RACING);
    peer.drain();
    // The request is sent by the call itself, without waiting for a tick.
    net_request_restart();
    EXPECT_EQ(expect_sent(NET_PKT_RESTART_REQUEST, 13),
              packet(NET_PKT_RESTART_REQUEST, {MY_SLOT, CLIENT_ID, 1}));
    EXPECT_EQ(newest_message(), "Requesting restart\n");

    peer.send(packet(NET_PKT_RESTART, {RACE_ID + 1}));
    tick();
    EXPECT_EQ(net_state, NET_RESTARTING);
    EXPECT_EQ(net_race_id, RACE_ID + 1);
    peer.drain();
    tick(1.0);
    // The restart is echoed with the new race's number, and a track packet of that race moves the
    // client on.
    EXPECT_EQ(expect_sent(NET_PKT_RESTART, 13),
              packet(NET_PKT_RESTART, {MY_SLOT, CLIENT_ID, RACE_ID + 1}));
    EXPECT_EQ(newest_message(), "Sending restart\n");
    peer.send(track_packet(RACE_ID, 0, 3, digest, SAMPLE_TRACK)); // the old race's: ignored
    tick();
    EXPECT_EQ(net_state, NET_RESTARTING);
    peer.send(track_packet(RACE_ID + 1, 0, 3, digest, SAMPLE_TRACK));
    tick();
    EXPECT_EQ(net_state, NET_TRACK_ACKED);
    // The position and the other riders belonged to the old race, so both are cleared and have to
    // be announced again.
    EXPECT_EQ(net_race_slot, NET_NO_SLOT);
    EXPECT_EQ(net_slot_kinds[5], GATE_EMPTY);
}

Bytes timing_message(uint32_t seq, uint32_t race, std::vector<std::array<uint32_t, 3>> entries,
                     uint32_t count)
{
    // A server's message has no slot or client id, so its kind stands at byte 5 and not at 13 as
    // in the client's. The count is given apart from the entries so that it can be wrong.
    Bytes b = {NET_PKT_RELIABLE};
    put32(b, seq);
    b.push_back(NET_REL_TIMING);
    put32(b, race);
    put32(b, count);
    for (auto e : entries)
        for (uint32_t v : e)
            put32(b, v);
    return b;
}

TEST_F(NetRace, ServerGateTimesAndOurOwn)
{
    start_race(0, 3);
    clock(1000);
    Bike *other = rider_bikes[5];
    Bike *mine = rider_bikes[MY_SLOT];
    ASSERT_TRUE(other && mine);
    // We have passed one gate, at tick 900. The other rider has eight, at ticks 100 to 107.
    timing_set_gate_tick(mine, 0, 900);
    timing_truncate(mine, 1);
    for (int k = 0; k < 8; k++)
        timing_set_gate_tick(other, k, 100 + k);
    timing_truncate(other, 8);

    peer.send(timing_message(0, RACE_ID,
                             {{5, 4, 777}, {(uint32_t)MY_SLOT, 6, 1}, {41, 1, 1}, {5, 0xffffffff, 1}},
                             1000)); // a count past the datagram is cut to what it holds
    peer.send(timing_message(1, RACE_ID + 1, {{5, 1, 1}}, 1)); // another race
    tick();
    // A time for gate 4 means gates 0 to 4 are passed, so the count falls from 8 to 5 and the
    // later ones are dropped. The entry with gate 0xffffffff, -1 when signed, is skipped.
    EXPECT_EQ(timing_gates_passed(other), 5); // fewer than it had
    EXPECT_EQ(timing_gate_tick(other, 4), 777);
    EXPECT_EQ(timing_gates_passed(mine), 1); // our own times are never overwritten

    // Our newest gate goes to the server once.
    std::vector<Bytes> reliable;
    // Nothing acknowledges the message, so the 1.8 s may bring repeats of it; the first one is
    // enough to check.
    for (int i = 0; i < 3; i++) {
        tick(0.6);
        for (const Bytes &b : peer.drain())
            if (b[0] == NET_PKT_RELIABLE)
                reliable.push_back(b);
    }
    ASSERT_FALSE(reliable.empty());
    const Bytes &t = reliable[0];
    // The text of a reliable message begins at byte 14. Race, gate and tick add 12 bytes and make
    // 26.
    ASSERT_EQ(t.size(), 26u);
    EXPECT_EQ(t[13], NET_REL_TIMING);
    EXPECT_EQ(get32(t, 14), (uint32_t)RACE_ID);
    EXPECT_EQ(get32(t, 18), 0u);
    EXPECT_EQ(get32(t, 22), 900u);
    EXPECT_EQ(net_gates_reported, 1);
}

TEST_F(NetRace, RiderInfoWaitsForTheBikeSetupToClose)
{
    start_race(0, 3);
    clock(1000);
    // The hook is a lambda without captures, so it can reach only a variable with static storage.
    static int menu_open;
    menu_open = 1;
    net_hooks.bike_menu_open = [] { return menu_open; };
    net_info_changed = 1;
    tick();
    // While the menu is open nothing is queued, and the change stays pending until the first tick
    // after it closes.
    EXPECT_EQ(net_send_queue, nullptr);
    menu_open = 0;
    tick();
    ASSERT_NE(net_send_queue, nullptr);
    EXPECT_EQ(net_send_queue->bytes[13], NET_REL_RIDER_INFO);
    const std::string info = "cz250|@rider_body-alt1.png||@wheels-alt1.png|\n7\nSam";
    EXPECT_EQ(net_send_queue->length, 14 + (int)info.size());
    EXPECT_EQ(std::string((const char *)net_send_queue->bytes + 14, info.size()), info);
    EXPECT_EQ(net_info_changed, 0);
}

TEST(RiderInfo, FormatsLongOrShort)
{
    net_hooks = {};
    net_hooks.local_rider = [](NetLocalRider *r) {
        // Static because the hook passes out a pointer into the string, which has to outlive the
        // call.
        static const std::string skin = "@rider_body-" + std::string(400, 's') + ".png";
        *r = {"cz250", skin.c_str(), "", "", "", "1234", "Sam"};
    };
    char buffer[NET_INFO_PACKET_SIZE];
    int n = net_format_rider_info(buffer, NET_INFO_PACKET_SIZE);
    EXPECT_EQ(n, (int)strlen(buffer));
    EXPECT_EQ(std::string(buffer).substr(0, 18), "cz250|@rider_body-");
    // The number is cut to three characters, "1234" to "123". The bars stay for the three empty
    // skins.
    EXPECT_EQ(std::string(buffer).substr(n - 15), ".png|||\n123\nSam");
    char small[NET_INFO_MESSAGE_SIZE];
    // The full text needs 433 characters. When that doesn't fit in 400, all skins are left out, so
    // no skin name is ever sent cut in half.
    net_format_rider_info(small, 400);
    EXPECT_STREQ(small, "cz250\n123\nSam");
    net_hooks = {};
}

TEST(RiderInfo, ParseKeepsWhatIsNotGivenAndOnlyKnownSkins)
{
    net_hooks = {};
    // Knows a single skin, and only as a body, so any other name given must end as a null texture.
    net_hooks.skin_known = [](int kind, const char *name) {
        return (int)(kind == NET_SKIN_BODY && strcmp(name, "@rider_body-red.png") == 0);
    };
    net_riders_clear();
    NetRider &r = net_riders[4];
    struct Case {
        const char *text;
        const char *bike, *body, *number, *name, *wheels;
    };
    // All cases write to the same rider, so each shows what the one before left. The second gives
    // no skin or further lines and keeps red, 12 and Ann. The fourth names an unknown body, which
    // clears red, and gives no name, so Bo stays.
    const Case cases[] = {
        {"cz250|@rider_body-red.png|@x.png|/etc/passwd|h\n12\nAnn", "cz250", "@rider_body-red.png",
         "12", "Ann", nullptr},
        {"av250", "av250", "@rider_body-red.png", "12", "Ann", nullptr}, // no new line
        {"av250\n4567\nBo\nrest", "av250", "@rider_body-red.png", "456", "Bo", nullptr},
        {"bk125|../../secret.png\n9", "bk125", nullptr, "9", "Bo", nullptr},
    };
    for (const Case &c : cases) {
        // The parser takes a writable buffer, so each literal is copied into a string first.
        std::string text = c.text;
        net_parse_rider_info(4, text.data());
        EXPECT_STREQ(r.bike_name, c.bike) << c.text;
        EXPECT_STREQ(r.body_texture, c.body) << c.text;
        EXPECT_STREQ(r.number, c.number) << c.text;
        EXPECT_STREQ(r.name, c.name) << c.text;
        EXPECT_EQ(r.wheel_texture, c.wheels) << c.text;
        EXPECT_EQ(r.bike_texture, nullptr) << c.text;
        EXPECT_EQ(r.head_texture, nullptr) << c.text;
    }
    std::string text = "x\n1\n2";
    net_parse_rider_info(40, text.data()); // no such slot: harmless
    net_parse_rider_info(-1, text.data());
    net_riders_clear();
    net_hooks = {};
}

} // namespace
