// What both ends of the connection share beyond the constants: the packets' fixed sizes and
// the password proof.
#include "net/net_packets.h"

#include "net/net_reliable.h"
#include "services/util/byte_cursor.h"
#include "services/util/ripemd160.h"

#include <string.h>

// Mixes the client id into the password's digest, so the proof depends on both, and tells how long
// a server packet must be for its type before fixed fields are read from it.
uint32_t net_password_proof(const char *password, int client_id)
{
    if (!password)
        return 0;
    Ripemd160Context ctx;
    ripemd160_init(&ctx);
    ripemd160_update(&ctx, password, strlen(password));
    uint8_t id[4];
    ByteCursor c = byte_writer(id, 4);
    byte_put(&c, (uint32_t)client_id, 4);
    ripemd160_update(&ctx, id, sizeof id);
    ripemd160_final(&ctx);
    const uint8_t *d = ctx.digest;
    // The first digest byte becomes the highest: 01 02 03 04 gives 0x01020304, which a
    // little-endian write sends as 04 03 02 01.
    return (uint32_t)d[0] << 24 | (uint32_t)d[1] << 16 | (uint32_t)d[2] << 8 | d[3];
}

int net_server_packet_fixed(int type)
{
    switch (type) {
    case NET_PKT_WELCOME:
        return NET_WELCOME_SIZE;
    case NET_PKT_TRACK:
        return NET_TRACK_FIXED;
    case NET_PKT_RIDER:
    case NET_PKT_START:
        return NET_RIDER_FIXED;
    case NET_PKT_CLOCK:
        return NET_CLOCK_SIZE;
    case NET_PKT_STATE:
        return NET_STATE_FIXED;
    case NET_PKT_RESTART:
    case NET_PKT_ACK:
        return NET_RESTART_SIZE;
    case NET_PKT_RELIABLE:
        return NET_SERVER_RELIABLE_HEADER;
    default:
        // Any other type, known or not, needs just its type byte.
        return 1;
    }
}
