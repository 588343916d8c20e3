// The snapshot history.
//
// Online, the network client stores each newer state of a remote rider and the player's own
// state every tick; in warm-up the race tick poses remote riders 127 ticks back, and online demos
// record that far back, so that late packets have arrived by then. Between two stored states a
// state is interpolated in the packed form itself, field by field: plain codes linearly, the two
// quaternions along the shorter way and renormalised, the wheel angles the shorter way round
// one turn (favouring forward rotation), and the status byte taken whole from the nearer record
// so that it always reads as a real state.
#include "race/snapshot.h"

#include "race/race_start.h"
#include "services/util/byte_cursor.h"

#include <math.h>
#include <string.h>

uint8_t snapshot_history[MAX_RIDERS][SNAPSHOTS][BIKE_STATE_SIZE];
int snapshot_ticks[MAX_RIDERS][SNAPSHOTS];
int snapshot_newest[MAX_RIDERS];

// The history starts out empty, not as 128 records of tick 0.
[[maybe_unused]] static const int s_cleared_at_start = (snapshot_clear(), 1);

enum FieldKind { PLAIN, QUATERNION, WHEEL, STATUS };

namespace {
struct Field {
    FieldKind kind;
    int bytes; // per component
    int count; // components
};
} // namespace

// The version-5 record in order.
const Field RECORD_FIELDS[] = {
    {PLAIN, 3, 3},      // frame position
    {QUATERNION, 2, 4}, // frame orientation
    {PLAIN, 1, 3},      // steering, swingarm, fork slider
    {PLAIN, 2, 3},      // rider offset
    {QUATERNION, 2, 4}, // rider orientation
    {WHEEL, 1, 2},      // front and rear axle
    {STATUS, 1, 1},
    {PLAIN, 2, 1}, // engine speed
};

static double top_code(int bytes)
{
    return (double)((1u << (8 * bytes)) - 1);
}

static uint32_t floor_code(double code, double top)
{
    if (!(code > 0))
        return 0;
    return code >= top ? (uint32_t)top : (uint32_t)floor(code);
}

// In code units, so that t = 0 and t = 1 give back exactly the codes of a and b.
static void lerp_plain(ByteCursor *out, ByteCursor *a, ByteCursor *b, int bytes, double t)
{
    double ca = byte_get(a, bytes), cb = byte_get(b, bytes);
    byte_put(out, floor_code(ca + (cb - ca) * t, top_code(bytes)), bytes);
}

static void lerp_quaternion(ByteCursor *out, ByteCursor *a, ByteCursor *b, double t)
{
    double qa[4], qb[4], dot = 0;
    for (int i = 0; i < 4; i++) {
        qa[i] = 2 * byte_get(a, 2) / 65535.0 - 1;
        qb[i] = 2 * byte_get(b, 2) / 65535.0 - 1;
        dot += qa[i] * qb[i];
    }
    double q[4], length2 = 0;
    for (int i = 0; i < 4; i++) {
        if (dot < 0)
            qa[i] = -qa[i];
        q[i] = qa[i] + (qb[i] - qa[i]) * t;
        length2 += q[i] * q[i];
    }
    double length = sqrt(length2);
    for (int i = 0; i < 4; i++) {
        double c = length > 0 ? q[i] / length : qa[i];
        c = c < -1 ? -1 : c > 1 ? 1 : c;
        byte_put(out, floor_code((c + 1) * 0.5 * 65535, 65535), 2);
    }
}

// One turn is 255 codes; the shorter way, except that up to seven eighths forward wins.
static void lerp_wheel(ByteCursor *out, ByteCursor *a, ByteCursor *b, double t)
{
    double ca = byte_get(a, 1), cb = byte_get(b, 1);
    if (cb < ca - 0.125 * 255)
        ca -= 255;
    else if (cb > ca + 0.875 * 255)
        cb -= 255;
    double c = ca + (cb - ca) * t;
    if (c < 0)
        c += 255;
    byte_put(out, floor_code(c, 255), 1);
}

void snapshot_clear(void)
{
    for (int slot = 0; slot < MAX_RIDERS; slot++) {
        snapshot_newest[slot] = 0;
        for (int &tick : snapshot_ticks[slot])
            tick = -1;
    }
}

void snapshot_store(int slot, int tick, const uint8_t record[BIKE_STATE_SIZE])
{
    if (slot < 0 || slot >= MAX_RIDERS || tick == snapshot_ticks[slot][snapshot_newest[slot]])
        return;
    int i = (snapshot_newest[slot] + 1) % SNAPSHOTS;
    snapshot_newest[slot] = i;
    snapshot_ticks[slot][i] = tick;
    memcpy(snapshot_history[slot][i], record, BIKE_STATE_SIZE);
}

void snapshot_lerp(uint8_t out[BIKE_STATE_SIZE], const uint8_t a[BIKE_STATE_SIZE],
                   const uint8_t b[BIKE_STATE_SIZE], float t)
{
    ByteCursor w = byte_writer(out, BIKE_STATE_SIZE);
    ByteCursor ra = byte_reader(a, BIKE_STATE_SIZE), rb = byte_reader(b, BIKE_STATE_SIZE);
    for (const Field &f : RECORD_FIELDS) {
        switch (f.kind) {
        case PLAIN:
            for (int i = 0; i < f.count; i++)
                lerp_plain(&w, &ra, &rb, f.bytes, t);
            break;
        case QUATERNION:
            lerp_quaternion(&w, &ra, &rb, t);
            break;
        case WHEEL:
            for (int i = 0; i < f.count; i++)
                lerp_wheel(&w, &ra, &rb, t);
            break;
        case STATUS: {
            uint32_t sa = byte_get(&ra, 1), sb = byte_get(&rb, 1);
            byte_put(&w, t < 0.5f ? sa : sb, 1);
            break;
        }
        }
    }
}

void snapshot_at_tick(int slot, uint8_t out[BIKE_STATE_SIZE], int tick)
{
    memset(out, 0, BIKE_STATE_SIZE);
    if (slot < 0 || slot >= MAX_RIDERS)
        return;
    const int *ticks = snapshot_ticks[slot];
    int newest = snapshot_newest[slot], older = -1;
    for (int k = 0; k < SNAPSHOTS; k++) {
        int i = (newest - k + SNAPSHOTS) % SNAPSHOTS;
        if (ticks[i] < tick) {
            older = i;
            break;
        }
    }
    int next = (older + 1) % SNAPSHOTS;
    int t1 = older >= 0 ? ticks[older] : -1, t2 = older >= 0 ? ticks[next] : -1;
    if (older < 0 || (t1 == -1 && t2 == -1)) {
        if (rider_bikes[slot])
            bike_state_pack(rider_bikes[slot], out);
        return;
    }
    const uint8_t *a = snapshot_history[slot][older], *b = snapshot_history[slot][next];
    if (older == newest)
        memcpy(out, a, BIKE_STATE_SIZE);
    else if (t1 < 0 || t2 <= tick)
        memcpy(out, b, BIKE_STATE_SIZE);
    else if (t2 <= t1 || tick <= t1)
        memcpy(out, a, BIKE_STATE_SIZE);
    else
        snapshot_lerp(out, a, b, (float)(tick - t1) / (float)(t2 - t1));
}
