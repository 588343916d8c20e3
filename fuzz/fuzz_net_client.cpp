// Any bytes as server datagrams in any connection state: [0] picks the state, [1] the player's
// slot, then records of a 2-byte little-endian length (at most the receive buffer) and that many
// bytes. Every packet is handled without a crash and the slots the client keeps stay in range.
#include "bike/bike.h"
#include "fuzz/fuzz_world.h"
#include "net/net_client.h"
#include "net/net_reliable.h"
#include "race/race_start.h"
#include "world/track_loader.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <string>

static const int STATES[8] = {NET_CONTACTING, NET_INFO_SENT,   NET_TRACK_ACKED, NET_RIDERS_ACKED,
                              NET_RACE_LOADED, NET_RACING,     NET_RESTARTING,  NET_DISCONNECTING};
static const char *s_tracks[1] = {"flatland"}; // listed, but no files: a start cannot load it
static std::string s_folder;                   // made at the first run, removed at exit

static void remove_folder(void)
{
    rmdir(s_folder.c_str());
}

static void set_up(void)
{
    s_folder = fuzz_world_set_up("fuzz-net");
    atexit(remove_folder);
    track_ids = track_names = s_tracks;
    track_count = 1;
}

static void check(void)
{
    if (net_my_slot < 0 || net_my_slot > NET_NO_SLOT || net_race_slot < 0 ||
        net_race_slot > NET_NO_SLOT || net_highest_slot < 0 || net_highest_slot > NET_NO_SLOT)
        abort();
    for (const NetRider &r : net_riders)
        if (strnlen(r.number, sizeof r.number) > 3)
            abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > 65536)
        return 0;
    if (s_folder.empty())
        set_up();
    net_reset();
    net_state = STATES[data[0] % 8];
    net_my_slot = data[1] % 41;
    net_race_id = data[1] >> 6;
    net_race_slot = data[0] & 0x80 ? 0 : NET_NO_SLOT;
    if (!rider_bikes[5]) {
        rider_bikes[5] = bike_create("bk125", 5, "1", nullptr, nullptr, nullptr, nullptr);
        rider_kinds[5] = SLOT_REMOTE;
    }
    size_t at = 2;
    while (at + 2 <= size) {
        size_t length = (size_t)data[at] | (size_t)data[at + 1] << 8;
        at += 2;
        if (length > NET_RECEIVE_SIZE)
            length = NET_RECEIVE_SIZE;
        if (length > size - at)
            length = size - at;
        uint8_t packet[NET_RECEIVE_SIZE + 1];
        memcpy(packet, data + at, length);
        at += length;
        net_handle_packet(packet, (int)length);
        check();
    }
    net_reset();
    return 0;
}
