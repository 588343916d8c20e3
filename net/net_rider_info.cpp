// Rider info texts and gate-time messages of a network race.
#include "net/net_rider_info.h"

#include "net/net_client.h"
#include "net/net_reliable.h"
#include "platform/kova.h"
#include "race/race_start.h"
#include "race/standings.h"
#include "race/timing.h"
#include "services/util/byte_cursor.h"
#include "services/util/memory.h"
#include "services/util/message.h"

#include <stdio.h>
#include <string.h>

// Converts rider info between its text form and the net_riders entries, and carries gate times
// both ways. The two send steps queue a reliable message only after a change, which they detect
// through net_gates_reported and net_info_changed. Gate times from the server are written to the
// other riders' bikes, then the standings are updated.
enum { NUMBER_LENGTH = 3, NAME_LENGTH = 63 };

static const char *or_empty(const char *text)
{
    return text ? text : "";
}

int net_format_rider_info(char *buffer, int size)
{
    if (size <= 0)
        return 0;
    // Zeroed so that without a hook every text is null, which or_empty turns into an empty field.
    NetLocalRider r = {};
    if (net_hooks.local_rider)
        net_hooks.local_rider(&r);
    char number[NUMBER_LENGTH + 1], name[NAME_LENGTH + 1];
    // Number and name are cut to 3 and 63 characters before the total is taken, so the sum counts
    // what is really written.
    snprintf(number, sizeof number, "%s", or_empty(r.number));
    snprintf(name, sizeof name, "%s", or_empty(r.name));
    const char *bike = or_empty(r.bike), *body = or_empty(r.body), *skin = or_empty(r.bike_skin);
    const char *wheel = or_empty(r.wheel_skin), *helmet = or_empty(r.helmet);
    // The 6 stands for four bars and two newlines. The terminator needs a byte too: with size 465,
    // a total of 464 takes the long form and 465 the short one.
    size_t total = strlen(bike) + strlen(body) + strlen(skin) + strlen(wheel) + strlen(helmet) +
                   strlen(number) + strlen(name) + 6;
    int n;
    if (total < (size_t)size)
        n = snprintf(buffer, (size_t)size, "%s|%s|%s|%s|%s\n%s\n%s", bike, body, skin, wheel, helmet,
                     number, name);
    else
        n = snprintf(buffer, (size_t)size, "%s\n%s\n%s", bike, number, name);
    if (n < 0)
        n = 0;
    // snprintf returns the length it wanted to write, so a cut text must report size - 1 instead.
    return n < size ? n : size - 1;
}

// A skin name from the server is a file the client opens: only names of the local lists are
// taken, anything else falls back to the bike's own skin.
static const char *checked_skin(int kind, const char *name)
{
    // Without a skin_known hook no name is accepted.
    if (!*name || !net_hooks.skin_known || !net_hooks.skin_known(kind, name))
        return nullptr;
    return mem_intern_string(name);
}

void net_parse_rider_info(int slot, char *text)
{
    if (slot < 0 || slot >= NET_SLOTS)
        return;
    NetRider *r = &net_riders[slot];
    // The lines are separated first so that the last skin field ends at the newline. A text
    // without one leaves the old number and name in place.
    char *newline = strchr(text, '\n');
    if (newline) {
        *newline = 0;
        char *number = newline + 1;
        char *after = strchr(number, '\n');
        if (after)
            *after = 0;
        snprintf(r->number, NUMBER_LENGTH + 1, "%s", number);
        if (after) {
            char *name = after + 1;
            char *end = strchr(name, '\n');
            if (end)
                *end = 0;
            r->name = mem_intern_string(name);
        }
    }
    static const int kinds[4] = {NET_SKIN_BODY, NET_SKIN_BIKE, NET_SKIN_WHEEL, NET_SKIN_HELMET};
    // In the order of the text's fields, parallel to kinds; field i goes to entry i - 1 because
    // the bike name comes first.
    const char **skins[4] = {&r->body_texture, &r->bike_texture, &r->wheel_texture,
                             &r->head_texture};
    char *field = text;
    // "A||C" sets the bike name to A, clears the body skin, checks C as the bike skin and leaves
    // the other two unchanged. A short form has no bar, so all four skins keep their values.
    for (int i = 0; i < 5 && field; i++) {
        char *bar = strchr(field, '|');
        if (bar)
            *bar = 0;
        if (i == 0)
            r->bike_name = *field ? mem_intern_string(field) : nullptr;
        else
            *skins[i - 1] = checked_skin(kinds[i - 1], field);
        field = bar ? bar + 1 : nullptr;
    }
}

void net_riders_clear(void)
{
    memset(net_riders, 0, sizeof net_riders);
}

void net_apply_timing(const uint8_t *packet, int length)
{
    enum { FIXED = 14 };
    if (length < FIXED)
        return;
    ByteCursor c = byte_reader(packet, length);
    // Skips the type, sequence and subtype: 1 + 4 + 1 bytes.
    c.position = 6;
    uint32_t race = byte_get(&c, 4);
    uint32_t count = byte_get(&c, 4);
    // Times of another race, such as one just ended, must not reach the current bikes.
    if (race != (uint32_t)net_race_id)
        return;
    // Limits the count to the entries present: 40 bytes hold (40 - 14) / 12 = 2, whatever the
    // packet claims.
    uint32_t room = (uint32_t)(length - FIXED) / NET_TIMING_ENTRY;
    if (count > room)
        count = room;
    for (uint32_t i = 0; i < count; i++) {
        uint32_t slot = byte_get(&c, 4);
        int k = (int)byte_get(&c, 4);
        int tick = (int)byte_get(&c, 4);
        // Tested after all three reads so that a skipped entry leaves the cursor at the start of
        // the next. The own rider's times are kept locally and not overwritten.
        if (slot >= NET_SLOTS || (int)slot == net_my_slot || !rider_bikes[slot])
            continue;
        // A refused index (below 0 or beyond any race) leaves the rider as it was.
        if (timing_set_gate_tick(rider_bikes[slot], k, tick)) {
            timing_truncate(rider_bikes[slot], k + 1);
            if (debug_level)
                kova_log("Gate %d of rider %u at tick %d\n", k, slot, tick);
        }
    }
    standings_update();
}

void net_send_timing(void)
{
    if (net_my_slot == NET_NO_SLOT || net_race_slot == NET_NO_SLOT)
        return;
    if (net_my_slot < 0 || net_my_slot >= NET_SLOTS || !rider_bikes[net_my_slot])
        return;
    Bike *bike = rider_bikes[net_my_slot];
    int passed = timing_gates_passed(bike);
    if (passed == net_gates_reported)
        return;
    // Noted at once, since the reliable queue does the repeating; the same count is not queued
    // again.
    net_gates_reported = passed;
    // Gate indexes start at 0, so a count of 3 reports index 2.
    int k = passed - 1;
    uint8_t payload[12];
    ByteCursor c = byte_writer(payload, (int32_t)sizeof payload);
    byte_put(&c, (uint32_t)net_race_id, 4);
    byte_put(&c, (uint32_t)k, 4);
    byte_put(&c, (uint32_t)timing_gate_tick(bike, k), 4);
    net_queue_reliable(NET_REL_TIMING, payload, (int)sizeof payload);
}

void net_send_rider_info(void)
{
    // The flag stays set while the menu is open, so several changes there go out as one message
    // after it closes.
    if (!net_info_changed || (net_hooks.bike_menu_open && net_hooks.bike_menu_open()))
        return;
    char text[NET_INFO_MESSAGE_SIZE];
    // At most 464 bytes, well within a node's 1010, so the queue does not cut it. The terminator
    // is not sent.
    int n = net_format_rider_info(text, (int)sizeof text);
    net_queue_reliable(NET_REL_RIDER_INFO, text, n);
    net_info_changed = 0;
}
