// The UDP socket wrapper on loopback: name resolution, sending and receiving, and its errors.
#include "net/udp.h"
#include "tests/net/net_peer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Each name is resolved with 19800 as the default port, which must come back only when the name
// has no colon. A colon followed by anything but a usable port refuses the whole name instead of
// falling back to the default. 99999 is above 65535 and would become 34463 if cut to 16 bits.
TEST(UdpResolve, PortAfterTheLastColonElseTheDefault)
{
    struct Case {
        const char *name;
        int ok;
        int port;
    };
    const Case cases[] = {
        {"127.0.0.1:20000", 1, 20000},
        {"127.0.0.1", 1, 19800},
        {"127.0.0.1:abc", 0, 0}, // the ':' stays in the host name
        {"127.0.0.1:", 0, 0},
        {"127.0.0.1:99999", 0, 0},
        {"localhost:20001", 1, 20001},
    };
    for (const Case &c : cases) {
        NetAddress a;
        // The filler keeps a field the resolver never wrote from passing as a plausible zero.
        memset(&a, 0x55, sizeof a);
        EXPECT_EQ(udp_resolve(&a, c.name, 19800), c.ok) << c.name;
        EXPECT_TRUE(udp_started);
        if (!c.ok)
            continue;
        // 16 is the size of an IPv4 sockaddr_in; port and address are held in network byte order,
        // hence the conversions below.
        EXPECT_EQ(a.length, 16) << c.name;
        EXPECT_EQ(a.family, AF_INET) << c.name;
        EXPECT_EQ(ntohs(a.port), c.port) << c.name;
        EXPECT_EQ(a.address, htonl(INADDR_LOOPBACK)) << c.name;
    }
    // 400 characters is longer than any DNS name may be, so this has to fail as a name.
    std::string long_name(400, 'a');
    NetAddress a;
    EXPECT_EQ(udp_resolve(&a, long_name.c_str(), 19800), 0);
}

struct UdpPair : ::testing::Test {
    int a = -1, b = -1;
    NetAddress to_b;
    void SetUp() override
    {
        a = udp_open();
        b = udp_open();
        ASSERT_GE(a, 0);
        ASSERT_GE(b, 0);
        // b is bound so that a can reach it.
        to_b = bind_loopback(b);
    }
    void TearDown() override
    {
        udp_close(a);
        udp_close(b);
        udp_cleanup();
    }
    // Polls about 200 times, 1 ms apart, because udp_receive returns at once when nothing has
    // arrived. A result of -1 with udp_last_error set is a real error; -1 with it null means the
    // wait ran out. This relies on an idle receive leaving udp_last_error null, or a stale error
    // would end the wait early.
    int wait_receive(int s, void *buffer, int size, NetAddress *from)
    {
        for (int i = 0; i < 200; i++) {
            int n = udp_receive(s, buffer, size, from);
            if (n >= 0 || udp_last_error)
                return n;
            usleep(1000);
        }
        return -1;
    }
};

TEST_F(UdpPair, IdleSocketGivesNothingAndNoError)
{
    uint8_t buffer[64];
    NetAddress from;
    EXPECT_EQ(udp_receive(b, buffer, sizeof buffer, &from), -1);
    EXPECT_EQ(udp_last_error, nullptr);
}

TEST_F(UdpPair, DatagramArrivesWithItsSender)
{
    const char text[] = "hello there";
    // The size counts the terminating zero, 12 bytes in all, so the received buffer can be
    // compared as a string.
    ASSERT_EQ(udp_send(a, text, (int)sizeof text, &to_b), (int)sizeof text);
    char buffer[64];
    NetAddress from;
    memset(&from, 0, sizeof from);
    ASSERT_EQ(wait_receive(b, buffer, sizeof buffer, &from), (int)sizeof text);
    EXPECT_STREQ(buffer, text);
    EXPECT_EQ(from.length, 16);
    EXPECT_EQ(from.family, AF_INET);
    EXPECT_EQ(from.address, htonl(INADDR_LOOPBACK));
    // Socket a was never bound, so the system picks its port at the first send and only a nonzero
    // value can be expected.
    EXPECT_NE(from.port, 0);

    // Answering the sender's address reaches a.
    ASSERT_EQ(udp_send(b, "x", 1, &from), 1);
    ASSERT_EQ(wait_receive(a, buffer, sizeof buffer, &from), 1);
}

TEST_F(UdpPair, OverlongDatagramIsDroppedAsMessageSize)
{
    uint8_t big[100];
    memset(big, 7, sizeof big);
    ASSERT_EQ(udp_send(a, big, (int)sizeof big, &to_b), (int)sizeof big);
    // Queued behind the long datagram before anything is read, so the second receive shows that
    // only the 100-byte one was lost to the 50-byte buffer.
    ASSERT_EQ(udp_send(a, big, 10, &to_b), 10);
    uint8_t buffer[50];
    memset(buffer, 0, sizeof buffer);
    NetAddress from;
    EXPECT_EQ(wait_receive(b, buffer, sizeof buffer, &from), -1);
    EXPECT_STREQ(udp_last_error, "WSAEMSGSIZE");
    // The long one is gone for good; the next one is whole.
    EXPECT_EQ(wait_receive(b, buffer, sizeof buffer, &from), 10);
    EXPECT_EQ(udp_last_error, nullptr);
}

TEST_F(UdpPair, ErrorsGetTheirNames)
{
    const int closed = -1;
    EXPECT_EQ(udp_send(closed, "x", 1, &to_b), -1);
    EXPECT_STREQ(udp_last_error, "WSAENOTSOCK");
    uint8_t buffer[8];
    NetAddress from;
    EXPECT_EQ(udp_receive(closed, buffer, sizeof buffer, &from), -1);
    EXPECT_STREQ(udp_last_error, "WSAENOTSOCK");
    // A later good call clears the name.
    EXPECT_EQ(udp_receive(b, buffer, sizeof buffer, &from), -1);
    EXPECT_EQ(udp_last_error, nullptr);
}

// The server's bind: a free port is reported, a taken one and a name that is no dotted address
// refused with the error's name.
TEST(UdpBind, GivesThePortBoundAndNamesWhatWentWrong)
{
    int first = udp_open(), second = udp_open();
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    // Port 0 lets the system choose; the first case below then asks for the returned port while
    // this socket still holds it.
    int port = udp_bind(first, "127.0.0.1", 0);
    EXPECT_GT(port, 0);
    struct Case {
        const char *address;
        int port;
        const char *error;
    };
    const Case cases[] = {
        {"127.0.0.1", port, "Programmer too lazy error"}, // in use by the first
        {"localhost", 0, "WSAEINVAL"},
        {"127.0.0.1", 70000, "WSAEINVAL"},
    };
    // One socket serves every case because a refused bind leaves it unbound. 70000 must be
    // refused, not cut to 16 bits, which would give 4464.
    for (const Case &c : cases) {
        EXPECT_EQ(udp_bind(second, c.address, c.port), -1) << c.address;
        ASSERT_NE(udp_last_error, nullptr) << c.address;
        EXPECT_STREQ(udp_last_error, c.error) << c.address;
    }
    udp_close(first);
    udp_close(second);
}

} // namespace
