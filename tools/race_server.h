// The race server: the other end of the game's network client, for local play and for the tests.
//
// One UDP socket takes every rider. A hello gets the lowest free slot of 40 (or "server full"),
// the client info is checked against the password proof, and the track packet names the race:
// its id, format, gate-drop tick and the track's digest. Each rider then learns of the others in
// rising slot order and waits; the race starts (the start packets) once every rider who joined
// waits and at least `riders` do, or `gather_seconds` after the first began to wait. Whoever
// finishes the handshake while a race runs rides it in warm-up (start position 40) until the next.
// While racing, every rider gets the clock and the others' newest states 32 times a second (at
// most 21 entries a datagram, so none outgrows the client's 1023-byte buffer); gate times, chat and
// the server's notices travel as reliable messages, one in flight per rider, resent every half
// second. A restart request starts a new race for everyone; a rider who says nothing for
// `silence_seconds` is dropped. The log names who joined and left, never the password.
//
// Hostile mode sends, beside the real traffic, broken copies of it (cut short, slots and start
// positions out of range, other race ids, entry counts beyond the datagram, unknown types, replies
// from a stranger's address, reliable messages out of order and repeated), so that every mend of
// the client is met end to end.
#pragma once

struct ServerConfig {
    const char *address;  // local IPv4 address to listen on
    int port;             // 0: any free port
    const char *password; // null: none
    const char *track;    // track folder of the races
    int minutes, laps;    // race format; minutes 0 for laps only
    double gate_delay;    // seconds from the start to the gate drop
    int riders;           // the race starts once this many wait (and everyone who joined)
    double gather_seconds;
    double silence_seconds;
    int hostile;
    void (*log)(const char *line); // one line, no new line; null: standard output
};

struct RaceServer;

// Loads the track for its digest and binds the socket; null (the reason logged) on failure.
RaceServer *server_create(const ServerConfig *config);
int server_port(const RaceServer *server);
// Handles every waiting datagram and sends what is due; now in seconds of a steady clock.
void server_poll(RaceServer *server, double now);
// Says goodbye to every rider and frees the server.
void server_destroy(RaceServer *server);
