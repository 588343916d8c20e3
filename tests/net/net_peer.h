// A scripted race server for the network tests: one UDP socket on 127.0.0.1 that the client is
// pointed at, with helpers to build packets and read what the client sent.
#pragma once

#include "net/udp.h"
#include "tests/support/test_messages.h"

#include <stdint.h>
#include <string>
#include <vector>

typedef std::vector<uint8_t> Bytes;

struct NetPeer {
    // Binds the peer; with open_client also opens and binds the client's socket (net_socket,
    // net_address), else the client connects itself through net_server_name.
    explicit NetPeer(bool open_client = true);
    ~NetPeer(); // closes the peer and resets the client
    int fd;
    NetAddress address;        // the peer's
    mutable NetAddress client_address; // where the client's socket is bound; learnt from receive
    std::string name() const;          // "127.0.0.1:port"
    // Sends to the client's socket.
    void send(const Bytes &packet) const;
    // The next datagram from the client, waiting up to timeout_ms; empty when none came.
    // Its sender becomes client_address.
    Bytes receive(int timeout_ms = 200) const;
    // Every datagram the client has sent so far, without waiting beyond a short grace.
    std::vector<Bytes> drain() const;
};

// Binds the socket to a free port of 127.0.0.1 and gives that address.
NetAddress bind_loopback(int fd);

// Little-endian packet building and reading.
void put32(Bytes &b, uint32_t v);
void put_text(Bytes &b, const std::string &text);
uint32_t get32(const Bytes &b, size_t at);
