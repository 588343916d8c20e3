// The race server against scripted riders on loopback, its clock driven by the test: the
// handshake, the start positions and the track digest, relaying of states, gate times and chat,
// reliable messages out of order, restarts, leaving and silence, the password and a full server.
#include "tools/race_server.h"

#include "net/net_packets.h"
#include "services/files/file_test.h"
#include "tests/net/net_peer.h"
#include "tests/world/track_fixtures.h"
#include "tools/sample_data.h"
#include "world/track_loader.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::string> s_lines; // the server's log; cleared by each fixture

void keep_line(const char *line)
{
    s_lines.push_back(line);
}

// One scripted game: a socket of its own, and what the server sent it so far.
struct Rider {
    int fd;
    NetAddress server;
    uint32_t slot = NET_NO_SLOT, id = 0, race = 0;
    std::string name;
    std::vector<Bytes> inbox;
    uint32_t seq = 0; // of its next reliable message
    bool silent = false; // sends nothing, not even acknowledgments

    Rider(int port, const std::string &rider_name) : name(rider_name)
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        bind_loopback(fd);
        server = {(int32_t)sizeof(sockaddr_in), AF_INET, htons((uint16_t)port),
                  htonl(INADDR_LOOPBACK)};
    }
    ~Rider() { close(fd); }

    void send(const Bytes &packet) const
    {
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_port = server.port;
        to.sin_addr.s_addr = server.address;
        sendto(fd, packet.data(), packet.size(), 0, (sockaddr *)&to, sizeof to);
    }
    void collect()
    {
        uint8_t buffer[2048];
        pollfd p = {fd, POLLIN, 0};
        while (poll(&p, 1, 2) > 0) {
            ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            inbox.push_back(Bytes(buffer, buffer + n));
            // Every reliable message is acknowledged, as the game does.
            if (buffer[0] == NET_PKT_RELIABLE && n >= 6 && !silent)
                send(packet(NET_PKT_ACK, {get32(inbox.back(), 1)}));
        }
    }
    // Type, slot, client id, then the values.
    Bytes packet(int type, std::initializer_list<uint32_t> values) const
    {
        Bytes b = {(uint8_t)type};
        put32(b, slot);
        put32(b, id);
        for (uint32_t v : values)
            put32(b, v);
        return b;
    }
    void send_reliable(int subtype, const Bytes &payload)
    {
        Bytes b = packet(NET_PKT_RELIABLE, {seq++});
        b.push_back((uint8_t)subtype);
        b.insert(b.end(), payload.begin(), payload.end());
        send(b);
    }
    std::string info() const { return "Bike 250|||||\n7\n" + name; }
};

Bytes hello()
{
    Bytes b = {NET_PKT_HELLO, 0, 0, 0, 0};
    put32(b, 0);
    put32(b, NET_CLIENT_VERSION);
    return b;
}

class RaceServerTest : public ::testing::Test {
protected:
    GameFolders folders;
    RaceServer *server = nullptr;
    double now = 1.0;
    uint8_t digest[TRACK_DIGEST_SIZE] = {};
    std::vector<std::unique_ptr<Rider>> riders;

    void SetUp() override
    {
        s_lines.clear();
        ASSERT_EQ(sample_write_all(folders.data.c_str()), 1);
        file_layer_reset();
        track_dir = "rabbithill";
        ASSERT_EQ(track_load(), 1);
        memcpy(digest, track_digest, sizeof digest);
        track_unload();
        track_dir = nullptr;
    }
    void TearDown() override
    {
        server_destroy(server);
        riders.clear();
    }

    void open(int wanted_riders, const char *password = nullptr)
    {
        ServerConfig config = {"127.0.0.1", 0, password, "rabbithill", 0, 3, 2.0, wanted_riders,
                               60.0, 10.0, 0, keep_line};
        server = server_create(&config);
        ASSERT_NE(server, nullptr);
    }

    Rider &add(const std::string &name)
    {
        riders.push_back(std::make_unique<Rider>(server_port(server), name));
        return *riders.back();
    }

    // Lets the datagrams cross, the server handle them and its clock move on.
    void pump(double seconds = 0.01)
    {
        usleep(2000);
        now += seconds;
        server_poll(server, now);
        for (auto &r : riders)
            r->collect();
    }

    // The first datagram of the type the rider got (taken out of its inbox); empty when none
    // came within a few polls.
    Bytes take(Rider &r, int type, int subtype = -1)
    {
        for (int tries = 0; tries < 20; tries++) {
            for (size_t i = 0; i < r.inbox.size(); i++) {
                const Bytes &b = r.inbox[i];
                if (b[0] == type && (subtype < 0 || (b.size() > 5 && b[5] == subtype))) {
                    Bytes found = b;
                    r.inbox.erase(r.inbox.begin() + (long)i);
                    return found;
                }
            }
            pump();
        }
        return {};
    }

    // Hello, welcome, client info (with the password's proof) and the track packet.
    Bytes join(Rider &r, const char *password = nullptr)
    {
        r.send(hello());
        Bytes welcome = take(r, NET_PKT_WELCOME);
        EXPECT_EQ(welcome.size(), (size_t)NET_WELCOME_SIZE);
        EXPECT_EQ(get32(welcome, 9), (uint32_t)NET_PROTOCOL_VERSION);
        r.slot = get32(welcome, 1);
        r.id = get32(welcome, 5);
        Bytes info = r.packet(NET_PKT_CLIENT_INFO, {net_password_proof(password, (int)r.id)});
        info.resize(NET_CLIENT_INFO_FIXED, 0);
        put_text(info, r.info());
        r.send(info);
        Bytes track = take(r, NET_PKT_TRACK);
        r.race = get32(track, 1);
        return track;
    }

    // Every rider acknowledges the track and each rider announced, repeating as the game does,
    // until its start comes. The start positions; -1 for a rider that got none.
    std::vector<int> line_up(std::vector<Rider *> group,
                             std::vector<std::vector<uint32_t>> *announced = nullptr)
    {
        std::vector<int> positions(group.size(), -1);
        std::vector<uint32_t> highest(group.size(), NET_NO_SLOT);
        if (announced)
            announced->assign(group.size(), {});
        for (int round = 0; round < 100; round++) {
            int waiting = 0;
            for (size_t k = 0; k < group.size(); k++) {
                Rider &r = *group[k];
                for (const Bytes &b : r.inbox) {
                    if (b[0] == NET_PKT_RIDER && get32(b, 1) == r.race &&
                        (highest[k] == NET_NO_SLOT || get32(b, 5) > highest[k])) {
                        highest[k] = get32(b, 5);
                        if (announced)
                            (*announced)[k].push_back(highest[k]);
                    }
                    if (b[0] == NET_PKT_START && get32(b, 1) == r.race && positions[k] < 0) {
                        EXPECT_EQ(std::string(b.begin() + NET_RIDER_FIXED, b.end()), r.info());
                        positions[k] = (int)get32(b, 5);
                    }
                }
                r.inbox.clear();
                if (positions[k] >= 0)
                    continue;
                waiting++;
                r.send(highest[k] == NET_NO_SLOT
                           ? r.packet(NET_PKT_TRACK_ACK, {r.race})
                           : r.packet(NET_PKT_RIDER_ACK, {r.race, highest[k]}));
            }
            if (waiting == 0)
                break;
            pump();
        }
        return positions;
    }

    // Joined, started and ready.
    void race(Rider &r)
    {
        r.send(r.packet(NET_PKT_READY, {r.race}));
        pump();
    }

    int logged(const std::string &text) const
    {
        for (const std::string &line : s_lines)
            if (line.find(text) != std::string::npos)
                return 1;
        return 0;
    }
};

TEST_F(RaceServerTest, RidersLearnTheTrackAndEachOtherAndStartFromTheMiddleOfTheGate)
{
    open(2);
    Rider &a = add("Alice");
    Rider &b = add("Bruno");
    Bytes track = join(a);
    ASSERT_EQ(track.size(), (size_t)NET_TRACK_FIXED + strlen("rabbithill"));
    EXPECT_EQ(get32(track, 1), 1u);   // race id
    EXPECT_EQ(get32(track, 5), 0u);   // no minutes
    EXPECT_EQ(get32(track, 9), 3u);   // laps
    EXPECT_EQ(get32(track, 13), 256u); // gate drop after 2 s
    EXPECT_EQ(Bytes(track.begin() + 17, track.begin() + 37), Bytes(digest, digest + 20));
    EXPECT_EQ(std::string(track.begin() + 37, track.end()), "rabbithill");
    join(b);
    EXPECT_NE(a.slot, b.slot);

    // Alone at the gate, Alice waits for the second rider.
    a.send(a.packet(NET_PKT_TRACK_ACK, {a.race}));
    pump();
    EXPECT_TRUE(take(a, NET_PKT_START).empty());
    std::vector<std::vector<uint32_t>> told;
    std::vector<int> positions = line_up({&a, &b}, &told);
    EXPECT_EQ(told[0], std::vector<uint32_t>{b.slot});
    EXPECT_EQ(told[1], std::vector<uint32_t>{a.slot});
    // The 40 starting gates of the sample track fill from the middle.
    EXPECT_EQ(std::min(positions[0], positions[1]), 19);
    EXPECT_EQ(std::max(positions[0], positions[1]), 20);
    EXPECT_TRUE(logged("Race 1 started on rabbithill with 2 riders"));
    EXPECT_TRUE(logged("Alice joined in slot " + std::to_string(a.slot)));

    // Ready: the clock comes, never 0, and runs at 128 ticks a second.
    race(a);
    Bytes first = take(a, NET_PKT_CLOCK);
    ASSERT_EQ(first.size(), (size_t)NET_CLOCK_SIZE);
    pump(1.0);
    a.inbox.clear();
    pump(0.05);
    Bytes later = take(a, NET_PKT_CLOCK);
    ASSERT_FALSE(later.empty());
    EXPECT_GT(get32(first, 5), 0u);
    EXPECT_NEAR((double)(get32(later, 5) - get32(first, 5)), 1.05 * 128, 8);
}

TEST_F(RaceServerTest, StatesGateTimesAndChatReachTheOtherRiders)
{
    open(2);
    Rider &a = add("Alice");
    Rider &b = add("Bruno");
    join(a);
    join(b);
    line_up({&a, &b});
    race(a);
    race(b);

    Bytes state = a.packet(NET_PKT_STATE, {a.race, 0, 400});
    for (int i = 0; i < 39; i++)
        state.push_back((uint8_t)(i + 1));
    a.send(state);
    pump(0.05);
    Bytes got = take(b, NET_PKT_STATE);
    ASSERT_EQ(got.size(), (size_t)NET_STATE_FIXED + NET_STATE_ENTRY_SIZE);
    EXPECT_EQ(get32(got, 13), 1u);
    EXPECT_EQ(get32(got, 17) & 63, a.slot);
    EXPECT_EQ(get32(got, 21), 400u);
    EXPECT_EQ(Bytes(got.begin() + 25, got.end()), Bytes(state.begin() + 21, state.end()));
    // Alice's echo is her own newest tick, for her ping.
    a.inbox.clear();
    pump(0.05);
    EXPECT_EQ(get32(take(a, NET_PKT_CLOCK), 9), 400u);

    // A gate time and a chat line, the chat sent first but numbered after: both acknowledged,
    // handled in order.
    a.seq = 1;
    Bytes hello_text = {'h', 'i'};
    a.send_reliable(19, hello_text);
    a.seq = 0;
    Bytes gate;
    put32(gate, a.race);
    put32(gate, 0);
    put32(gate, 1135);
    a.send_reliable(21, gate);
    pump();
    std::vector<uint32_t> acks;
    for (Bytes ack = take(a, NET_PKT_ACK); !ack.empty(); ack = take(a, NET_PKT_ACK))
        acks.push_back(get32(ack, 1));
    EXPECT_EQ(acks, (std::vector<uint32_t>{1, 0}));
    Bytes timing = take(b, NET_PKT_RELIABLE, 21);
    ASSERT_EQ(timing.size(), 6u + 8 + 12);
    EXPECT_EQ(get32(timing, 6), a.race);
    EXPECT_EQ(get32(timing, 10), 1u);
    EXPECT_EQ(get32(timing, 14), a.slot);
    EXPECT_EQ(get32(timing, 18), 0u);
    EXPECT_EQ(get32(timing, 22), 1135u);
    EXPECT_TRUE(take(a, NET_PKT_RELIABLE, 21).empty()) << "the rider's own time is not echoed";
    EXPECT_TRUE(logged("Alice passed gate 0 at tick 1135"));

    // The chat goes to both, behind what each was sent before.
    for (Rider *r : {&a, &b}) {
        bool seen = false;
        for (int tries = 0; tries < 10 && !seen; tries++) {
            Bytes m = take(*r, NET_PKT_RELIABLE, 19);
            seen = !m.empty() && std::string(m.begin() + 6, m.end()) == "Alice: hi";
        }
        EXPECT_TRUE(seen) << r->name;
    }
}

TEST_F(RaceServerTest, ARestartBringsEveryRiderBackThroughTheTrack)
{
    open(1);
    Rider &a = add("Alice");
    join(a);
    ASSERT_GE(line_up({&a})[0], 0);
    race(a);
    a.send(a.packet(NET_PKT_RESTART_REQUEST, {1}));
    Bytes restart = take(a, NET_PKT_RESTART);
    ASSERT_EQ(restart.size(), (size_t)NET_RESTART_SIZE);
    EXPECT_EQ(get32(restart, 1), 2u);
    // Repeated each second until acknowledged, then the new race's track.
    pump(1.1);
    EXPECT_FALSE(take(a, NET_PKT_RESTART).empty());
    a.send(a.packet(NET_PKT_RESTART, {2}));
    Bytes track = take(a, NET_PKT_TRACK);
    EXPECT_EQ(get32(track, 1), 2u);
    a.race = 2;
    EXPECT_EQ(line_up({&a})[0], 19);
    EXPECT_TRUE(logged("Alice asked for a restart"));
    EXPECT_TRUE(logged("Race 2 started"));
}

TEST_F(RaceServerTest, RidersWhoLeaveOrFallSilentAreDroppedAndTheOthersTold)
{
    open(1);
    Rider &a = add("Alice");
    Rider &b = add("Bruno");
    join(a);
    join(b);
    a.send(a.packet(NET_PKT_DISCONNECT, {}));
    EXPECT_EQ(take(a, NET_PKT_DISCONNECT).size(), 1u);
    EXPECT_TRUE(logged("Alice (slot " + std::to_string(a.slot) + ") left: disconnected"));
    bool told = false;
    for (int tries = 0; tries < 10 && !told; tries++) {
        Bytes m = take(b, NET_PKT_RELIABLE, 19);
        told = !m.empty() && std::string(m.begin() + 6, m.end()) == "Alice left";
    }
    EXPECT_TRUE(told);

    // Bruno says nothing for longer than the server waits.
    b.silent = true;
    pump(); // what it sent before falling silent
    b.inbox.clear();
    pump(11.0);
    EXPECT_EQ(take(b, NET_PKT_DISCONNECT).size(), 1u);
    EXPECT_TRUE(logged("Bruno (slot " + std::to_string(b.slot) + ") left: silent too long"));
    // Its slot is free again.
    Rider &c = add("Carla");
    join(c);
    EXPECT_EQ(c.slot, a.slot < b.slot ? a.slot : b.slot);
}

// Who comes while a race runs rides it in warm-up, sending nothing, and is not taken for gone;
// the restart brings it to the gate with the others.
TEST_F(RaceServerTest, ALateRiderWarmsUpUntilTheRestartLinesItUp)
{
    open(1);
    Rider &a = add("Alice");
    Rider &b = add("Bruno");
    join(a);
    ASSERT_EQ(line_up({&a})[0], 19);
    race(a);
    join(b);
    EXPECT_EQ(line_up({&b})[0], NET_NO_SLOT);
    race(b);
    b.silent = true;
    Bytes state = a.packet(NET_PKT_STATE, {a.race, 0, 100});
    state.resize(NET_STATE_PACKET_SIZE, 0);
    for (int second = 0; second < 12; second++) {
        a.send(state);
        pump(1.0);
    }
    EXPECT_FALSE(logged("Bruno (slot"));
    b.silent = false;
    a.send(a.packet(NET_PKT_RESTART_REQUEST, {1}));
    for (Rider *r : {&a, &b}) {
        Bytes restart = take(*r, NET_PKT_RESTART);
        ASSERT_EQ(get32(restart, 1), 2u) << r->name;
        r->send(r->packet(NET_PKT_RESTART, {2}));
        r->race = get32(take(*r, NET_PKT_TRACK), 1);
    }
    std::vector<int> positions = line_up({&a, &b});
    EXPECT_EQ(positions[0] + positions[1], 19 + 20);
}

TEST_F(RaceServerTest, TheClientInfoMustProveThePassword)
{
    struct Case {
        const char *given; // the game's password; null for none
        bool taken;
    };
    const Case cases[] = {{"open sesame", true}, {"open sesame!", false}, {nullptr, false}};
    open(1, "open sesame");
    for (const Case &k : cases) {
        Rider &r = add(k.given ? k.given : "none");
        r.send(hello());
        Bytes welcome = take(r, NET_PKT_WELCOME);
        r.slot = get32(welcome, 1);
        r.id = get32(welcome, 5);
        Bytes info = r.packet(NET_PKT_CLIENT_INFO, {net_password_proof(k.given, (int)r.id)});
        info.resize(NET_CLIENT_INFO_FIXED, 0);
        r.send(info);
        if (k.taken) {
            EXPECT_FALSE(take(r, NET_PKT_TRACK).empty());
        } else {
            Bytes message = take(r, NET_PKT_MESSAGE);
            EXPECT_EQ(std::string(message.begin() + 1, message.end()), "Wrong password\n");
            EXPECT_TRUE(take(r, NET_PKT_TRACK).empty());
        }
    }
    for (const std::string &line : s_lines)
        EXPECT_EQ(line.find("sesame"), std::string::npos) << line;
}

TEST_F(RaceServerTest, FortyRidersFillTheServerAndTheNextIsTurnedAway)
{
    open(1);
    for (int i = 0; i < NET_SLOTS; i++) {
        Rider &r = add("R" + std::to_string(i));
        r.send(hello());
        Bytes welcome = take(r, NET_PKT_WELCOME);
        ASSERT_FALSE(welcome.empty()) << i;
        EXPECT_EQ(get32(welcome, 1), (uint32_t)i);
    }
    Rider &last = add("Last");
    last.send(hello());
    Bytes full = take(last, NET_PKT_SERVER_FULL);
    EXPECT_EQ(full.size(), 1u);
    EXPECT_TRUE(take(last, NET_PKT_WELCOME).empty());
}

// More riders than one datagram of the client's 1023 bytes can carry: their states come in
// several, each at most 21 entries, together every other rider once.
TEST_F(RaceServerTest, ManyRidersStatesAreSplitIntoDatagramsTheClientCanTake)
{
    const int N = 24;
    open(N);
    for (int i = 0; i < N; i++)
        join(add("R" + std::to_string(i)));
    std::vector<Rider *> all;
    for (auto &r : riders)
        all.push_back(r.get());
    std::vector<int> positions = line_up(all);
    EXPECT_EQ(std::count(positions.begin(), positions.end(), -1), 0);
    ASSERT_TRUE(logged("with 24 riders"));
    for (auto &r : riders) {
        race(*r);
        Bytes state = r->packet(NET_PKT_STATE, {r->race, 0, 100});
        state.resize(NET_STATE_PACKET_SIZE, 0);
        r->send(state);
    }
    pump();
    Rider &first = *riders[0];
    first.inbox.clear();
    pump(0.05);
    std::vector<bool> seen(NET_SLOTS, false);
    for (const Bytes &b : first.inbox) {
        if (b[0] != NET_PKT_STATE)
            continue;
        EXPECT_LE(b.size(), 1023u);
        uint32_t count = get32(b, 13);
        EXPECT_LE(count, 21u);
        EXPECT_EQ(b.size(), NET_STATE_FIXED + count * NET_STATE_ENTRY_SIZE);
        for (uint32_t i = 0; i < count; i++)
            seen[get32(b, NET_STATE_FIXED + i * NET_STATE_ENTRY_SIZE) & 63] = true;
    }
    for (int slot = 0; slot < N; slot++)
        EXPECT_EQ(seen[slot], slot != (int)first.slot) << slot;
}

} // namespace
