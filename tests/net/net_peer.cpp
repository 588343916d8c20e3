// The scripted race server of the network tests.
#include "tests/net/net_peer.h"

#include "net/net_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

// Plays the server's end of the protocol over a real UDP socket on loopback. Binding to port 0
// lets the system choose a free port, and getsockname reads it back, so tests need no fixed
// number. The peer sends to client_address, which comes from the constructor or from the last
// datagram received. Ports and addresses stay in network byte order between calls.
NetAddress bind_loopback(int fd)
{
    sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd, (sockaddr *)&a, sizeof a), 0);
    socklen_t n = sizeof a;
    getsockname(fd, (sockaddr *)&a, &n);
    NetAddress out = {(int32_t)sizeof a, AF_INET, a.sin_port, a.sin_addr.s_addr};
    return out;
}

NetPeer::NetPeer(bool open_client)
{
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    address = bind_loopback(fd);
    client_address = {};
    if (!open_client)
        return;
    net_socket = udp_open();
    client_address = bind_loopback(net_socket);
    net_address = address;
}

std::string NetPeer::name() const
{
    return "127.0.0.1:" + std::to_string(ntohs(address.port));
}

NetPeer::~NetPeer()
{
    close(fd);
    net_reset();
}

void NetPeer::send(const Bytes &packet) const
{
    sockaddr_in to;
    memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_port = client_address.port;
    to.sin_addr.s_addr = client_address.address;
    sendto(fd, packet.data(), packet.size(), 0, (sockaddr *)&to, sizeof to);
}

Bytes NetPeer::receive(int timeout_ms) const
{
    pollfd p = {fd, POLLIN, 0};
    // Covers both a timeout and an error; the caller sees an empty packet either way.
    if (poll(&p, 1, timeout_ms) <= 0)
        return {};
    uint8_t buffer[2048];
    sockaddr_in from;
    socklen_t from_length = sizeof from;
    ssize_t n = recvfrom(fd, buffer, sizeof buffer, 0, (sockaddr *)&from, &from_length);
    if (n <= 0)
        return {};
    client_address = {(int32_t)sizeof from, AF_INET, from.sin_port, from.sin_addr.s_addr};
    return Bytes(buffer, buffer + n);
}

std::vector<Bytes> NetPeer::drain() const
{
    std::vector<Bytes> out;
    // The 20 ms wait starts anew after each datagram and ends at the first gap.
    for (Bytes b = receive(20); !b.empty(); b = receive(20))
        out.push_back(b);
    return out;
}

void put32(Bytes &b, uint32_t v)
{
    // Lowest byte first: 0x01020304 goes out as 04 03 02 01.
    for (int i = 0; i < 4; i++)
        b.push_back((uint8_t)(v >> (8 * i)));
}

void put_text(Bytes &b, const std::string &text)
{
    b.insert(b.end(), text.begin(), text.end());
}

uint32_t get32(const Bytes &b, size_t at)
{
    uint32_t v = 0;
    // Bytes past the end read as 0, so a short packet fails a comparison instead of reading
    // outside the vector.
    for (int i = 0; i < 4; i++)
        v |= (uint32_t)(at + i < b.size() ? b[at + i] : 0) << (8 * i);
    return v;
}
