// Reliable messages against a scripted server on loopback: acknowledgments, order, the send
// queue's resends, chat, server flags, and the simulated lag and loss.
#include "net/net_client.h"
#include "net/net_reliable.h"
#include "services/util/message.h"
#include "services/util/rng.h"
#include "tests/net/net_peer.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

// Builds a datagram as the server sends it: type, sequence number in bytes 1 to 4, subtype in byte
// 5, text from byte 6. It carries no slot or client id, unlike what the client sends, so offsets
// read from the peer's inbox differ.
Bytes reliable(uint32_t seq, int subtype, const std::string &payload)
{
    Bytes b = {NET_PKT_RELIABLE};
    put32(b, seq);
    b.push_back((uint8_t)subtype);
    put_text(b, payload);
    return b;
}

// Five bytes: the number follows the type directly, while the client's own acknowledgment, checked
// in acks(), has its slot and id in between.
Bytes server_ack(uint32_t seq)
{
    Bytes b = {NET_PKT_ACK};
    put32(b, seq);
    return b;
}

struct Reliable : ::testing::Test {
    NetPeer peer;
    void SetUp() override
    {
        // The chat rule remembers the last line for the whole run: every test starts far later.
        static double base = 0;
        // The clock is set afresh from this static base, so what a test adds to game_clock doesn't
        // pile up into the next.
        base += 1000.0;
        game_clock = base;
        // Arbitrary values, but the tests look for 3 and 77 in the header of what the client
        // sends.
        net_my_slot = 3;
        net_client_id = 77;
    }
    void TearDown() override
    {
        fake_lag = 0;
        fake_loss = 0;
        // The delay queue outlives a test, so a datagram still held there would turn up in the
        // next one.
        net_delay_clear();
        net_hooks = {};
    }
    // Lets loopback deliver, then handles what came.
    void pump()
    {
        usleep(5000);
        net_process_packets();
    }
    // Empties the peer's inbox and returns the acknowledged numbers in order of arrival. Anything
    // else in the inbox fails the checks, so call it only while no message of the client's own has
    // been sent.
    std::vector<uint32_t> acks()
    {
        std::vector<uint32_t> out;
        for (const Bytes &b : peer.drain()) {
            EXPECT_EQ(b.size(), 13u);
            EXPECT_EQ(b[0], NET_PKT_ACK);
            EXPECT_EQ(get32(b, 1), 3u);
            EXPECT_EQ(get32(b, 5), 77u);
            out.push_back(get32(b, 9));
        }
        return out;
    }
};

TEST_F(Reliable, EarlyMessagesWaitAndAreHandledInOrder)
{
    int mark = message_mark();
    peer.send(reliable(2, NET_REL_TEXT, "c"));
    peer.send(reliable(1, NET_REL_TEXT, "b"));
    pump();
    EXPECT_TRUE(messages_since(mark).empty());
    peer.send(reliable(0, NET_REL_TEXT, "a"));
    pump();
    // Acknowledgments follow arrival, not handling: 2 and 1 are confirmed while they still wait
    // for 0.
    EXPECT_EQ(acks(), (std::vector<uint32_t>{2, 1, 0}));
    EXPECT_EQ(messages_since(mark), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(net_recv_seq, 3);
    EXPECT_EQ(net_recv_queue, nullptr);
}

TEST_F(Reliable, RepeatsAreAcknowledgedButHandledOnce)
{
    int mark = message_mark();
    peer.send(reliable(0, NET_REL_TEXT, "zero"));
    peer.send(reliable(2, NET_REL_TEXT, "two"));
    // Number 2 is already waiting, so the first copy's text is the one shown later. Number 0 below
    // has been handled by then, a different case with the same outcome: acknowledged again, text
    // dropped.
    peer.send(reliable(2, NET_REL_TEXT, "two again"));
    peer.send(reliable(0, NET_REL_TEXT, "zero again"));
    pump();
    peer.send(reliable(1, NET_REL_TEXT, "one"));
    peer.send(reliable(3, NET_REL_TEXT, "three"));
    pump();
    EXPECT_EQ(acks(), (std::vector<uint32_t>{0, 2, 2, 0, 1, 3}));
    EXPECT_EQ(messages_since(mark), (std::vector<std::string>{"zero", "one", "two", "three"}));
}

TEST_F(Reliable, FarAheadAndShortMessagesAreNeitherKeptNorAcknowledged)
{
    int mark = message_mark();
    // The last value is -16 when read as signed, so a signed comparison would take it for an old
    // message and acknowledge it. It has to count as far ahead.
    for (uint32_t seq : {(uint32_t)NET_RECEIVE_WINDOW + 1, 100000u, 0xfffffff0u})
        peer.send(reliable(seq, NET_REL_TEXT, "flood"));
    peer.send(Bytes{NET_PKT_RELIABLE, 0, 0, 0, 0}); // no subtype
    peer.send(Bytes{NET_PKT_RELIABLE, 0, 0});
    peer.send(reliable(NET_RECEIVE_WINDOW, NET_REL_TEXT, "edge")); // still inside the window
    pump();
    EXPECT_EQ(acks(), (std::vector<uint32_t>{NET_RECEIVE_WINDOW}));
    EXPECT_TRUE(messages_since(mark).empty());
    // Exactly one entry is queued, the edge message, waiting for the numbers before it.
    ASSERT_NE(net_recv_queue, nullptr);
    EXPECT_EQ(net_recv_queue->next, nullptr);
}

TEST_F(Reliable, ServerTextIsDataEndingWithTheDatagram)
{
    int mark = message_mark();
    std::string text = "100%s %n %x";
    Bytes b = reliable(0, NET_REL_TEXT, text);
    b.push_back('\0');
    b.push_back('Z'); // past a NUL: not shown
    peer.send(b);
    peer.send(reliable(1, NET_REL_TEXT, "")); // an empty text posts an empty line
    // Posts no line but still uses up its number. Otherwise message 3 would wait forever, and the
    // count below would stay short of 4.
    peer.send(reliable(2, 99, "unknown subtype"));
    peer.send(reliable(3, NET_REL_TEXT, std::string(900, 'y')));
    pump();
    std::vector<std::string> got = messages_since(mark);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], text);
    EXPECT_EQ(got[1], "");
    EXPECT_EQ(got[2], std::string(MESSAGE_LINE_SIZE - 1, 'y'));
    EXPECT_EQ(net_recv_seq, 4);
}

TEST_F(Reliable, OnlyTheHeadIsSentEveryHalfSecondUntilAcknowledged)
{
    net_queue_reliable(NET_REL_TEXT, "first", 5);
    net_queue_reliable(NET_REL_TEXT, "second", 6);
    EXPECT_EQ(net_send_seq, 2);
    double t = game_clock;
    struct Step {
        double at;
        int sent_seq; // -1: nothing
    };
    // The half second runs from the last sending: after 0.0 the next is due by 0.51, and after
    // that 0.9 is too early (0.39 s) while 1.02 is late enough (0.51 s).
    const Step steps[] = {{0.0, 0}, {0.2, -1}, {0.49, -1}, {0.51, 0}, {0.9, -1}, {1.02, 0}};
    for (const Step &s : steps) {
        game_clock = t + s.at;
        net_reliable_resend();
        std::vector<Bytes> sent = peer.drain();
        if (s.sent_seq < 0) {
            EXPECT_TRUE(sent.empty()) << s.at;
            continue;
        }
        ASSERT_EQ(sent.size(), 1u) << s.at;
        const Bytes &p = sent[0];
        // A header of 14 bytes (type, slot, id, number, subtype) and the five letters, without a
        // terminator.
        ASSERT_EQ(p.size(), 14u + 5);
        EXPECT_EQ(p[0], NET_PKT_RELIABLE);
        EXPECT_EQ(get32(p, 1), 3u);
        EXPECT_EQ(get32(p, 5), 77u);
        EXPECT_EQ(get32(p, 9), (uint32_t)s.sent_seq);
        EXPECT_EQ(p[13], NET_REL_TEXT);
        EXPECT_EQ(std::string(p.begin() + 14, p.end()), "first");
    }
    peer.send(server_ack(1)); // not the head: ignored
    peer.send(Bytes{NET_PKT_ACK, 0, 0}); // short
    pump();
    ASSERT_NE(net_send_queue, nullptr);
    EXPECT_EQ(net_send_queue->seq, 0);
    peer.send(server_ack(0));
    pump();
    ASSERT_NE(net_send_queue, nullptr);
    EXPECT_EQ(net_send_queue->seq, 1);
    // The clock still stands at 1.02, when the first message last went out, so the second isn't
    // held back by that sending.
    net_reliable_resend(); // the next one leaves at once
    std::vector<Bytes> sent = peer.drain();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(get32(sent[0], 9), 1u);
}

TEST_F(Reliable, ChatIsThrottledAndCut)
{
    std::string line(600, 'q');
    ASSERT_EQ(net_queue_text(line.c_str()), 1);
    game_clock += 1.5;
    EXPECT_EQ(net_queue_text("too soon"), 0);
    EXPECT_EQ(newest_message(), "No one likes a spammer");
    // Only 0.6 s after the refused line: a refusal doesn't start the wait again.
    game_clock += 0.6; // 2.1 s after the line taken
    EXPECT_EQ(net_queue_text("later"), 1);

    net_reliable_resend();
    std::vector<Bytes> sent = peer.drain();
    // One datagram though two lines are queued, as the second waits behind the unacknowledged
    // first.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 14u + NET_TEXT_MAX);
    EXPECT_EQ(sent[0][13], NET_REL_TEXT);
    EXPECT_EQ(std::string(sent[0].begin() + 14, sent[0].end()), std::string(NET_TEXT_MAX, 'q'));
    ASSERT_NE(net_send_queue->next, nullptr);
    EXPECT_EQ(net_send_queue->next->length, 14 + 5);
}

TEST_F(Reliable, ChatOfflineIsTakenWithAMessage)
{
    int s = net_socket;
    net_socket = -1;
    // Returns 1 as for a line that was queued, though nothing is.
    EXPECT_EQ(net_queue_text("anyone?"), 1);
    EXPECT_EQ(newest_message(), "Not connected to server");
    EXPECT_EQ(net_send_queue, nullptr);
    net_socket = s;
}

TEST_F(Reliable, NoArcadeFlagFromTheServer)
{
    net_hooks.arcade_setting = [] { return 1; };
    int mark = message_mark();
    // Begins with the right word but must not match: the whole text is compared.
    peer.send(reliable(0, NET_REL_FLAGS, "no_arcade_please"));
    pump();
    EXPECT_EQ(net_no_arcade, 0);
    peer.send(reliable(1, NET_REL_FLAGS, "no_arcade"));
    pump();
    EXPECT_EQ(net_no_arcade, 1);
    EXPECT_EQ(messages_since(mark), (std::vector<std::string>{"Arcade physics disabled"}));
}

TEST_F(Reliable, FakeLagHoldsDatagramsBack)
{
    fake_lag = 0.5;
    peer.send(reliable(0, NET_REL_TEXT, "late"));
    // The datagram must have arrived before the first call, since the lag counts from when it is
    // read off the socket. Read later, it would not be due at 0.51.
    usleep(5000);
    uint8_t buffer[NET_RECEIVE_SIZE + 1];
    NetAddress from;
    double t = game_clock;
    EXPECT_EQ(net_receive(net_socket, buffer, NET_RECEIVE_SIZE, &from), -1); // stamped now
    game_clock = t + 0.45;
    EXPECT_EQ(net_receive(net_socket, buffer, NET_RECEIVE_SIZE, &from), -1);
    game_clock = t + 0.51;
    // Six bytes of header and the four of "late".
    EXPECT_EQ(net_receive(net_socket, buffer, NET_RECEIVE_SIZE, &from), 10);
    EXPECT_EQ(from.port, peer.address.port);
    EXPECT_EQ(buffer[5], NET_REL_TEXT);
    EXPECT_EQ(net_receive(net_socket, buffer, NET_RECEIVE_SIZE, &from), -1);
}

TEST_F(Reliable, FakeLossOfAllDropsNearlyEverything)
{
    // A fixed seed makes the same datagrams pass on each run.
    rand15_seed(12345);
    fake_loss = 100;
    // What the socket holds goes into the delay queue now and is due a moment later.
    auto receive_all = [] {
        uint8_t buffer[NET_RECEIVE_SIZE + 1];
        NetAddress from;
        usleep(5000);
        int n = 0;
        if (net_receive(net_socket, buffer, NET_RECEIVE_SIZE, &from) >= 0)
            n++;
        // Without this step the clock would stand still and the queued datagrams would not come
        // due.
        game_clock += 0.001;
        while (net_receive(net_socket, buffer, NET_RECEIVE_SIZE, &from) >= 0)
            n++;
        return n;
    };
    int delivered = 0, sent = 0;
    // Small batches, emptied in turn, keep the socket's buffer from overflowing, which would pass
    // for simulated loss.
    for (int batch = 0; batch < 20; batch++) {
        for (int i = 0; i < 100; i++, sent++)
            peer.send(Bytes{NET_PKT_SERVER_FULL});
        delivered += receive_all();
    }
    // 68 of 32768 values pass: about 4 of 2000.
    EXPECT_LE(delivered, 20) << sent;

    fake_loss = 50;
    delivered = 0;
    for (int i = 0; i < 200; i++)
        peer.send(Bytes{NET_PKT_SERVER_FULL});
    delivered = receive_all();
    // About 100 of 200 are expected; the bounds leave 40 either way.
    EXPECT_GT(delivered, 60);
    EXPECT_LT(delivered, 140);
}

} // namespace
