// The snapshot history: which stored state a tick finds, the fallback to the live bike, and the
// interpolation of packed states field by field.
#include "bike/bike_state.h"
#include "race/race_start.h"
#include "race/snapshot.h"
#include "tests/bike/dynamics_world.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>
#include <vector>

namespace {

using Record = std::vector<uint8_t>;

// Lowest byte first; bits of v above the field's width are lost.
void put_field(Record &r, int offset, int bytes, uint32_t v)
{
    for (int i = 0; i < bytes; i++)
        r[offset + i] = (uint8_t)(v >> (8 * i));
}

uint32_t field(const Record &r, int offset, int bytes)
{
    // The inverse of put_field, for fields of up to four bytes.
    uint32_t v = 0;
    for (int i = 0; i < bytes; i++)
        v |= (uint32_t)r[offset + i] << (8 * i);
    return v;
}

// A record whose plain fields all follow one value, with unit quaternions.
Record state(uint32_t x, uint8_t wheel = 0, uint8_t status = 0)
{
    Record r(BIKE_STATE_SIZE, 0);
    put_field(r, 0, 3, x);
    put_field(r, 3, 3, x / 2);
    put_field(r, 6, 3, 1000);
    // Two quaternions of four 16-bit codes each, where 0 to 65535 covers -1 to 1. The code 65535
    // is 1 and 32767 is as near to 0 as a code gets, so both are the identity rotation.
    for (int q : {9, 26}) {
        put_field(r, q, 2, 65535);
        for (int i = 1; i < 4; i++)
            put_field(r, q + 2 * i, 2, 32767);
    }
    // The narrow fields keep only the low bits of x, so they do not grow steadily with it: 1000
    // gives 232 here and 2000 gives 208.
    r[17] = (uint8_t)(x & 0xff);
    put_field(r, 20, 2, x & 0xffff);
    r[34] = r[35] = wheel;
    r[36] = status;
    put_field(r, 37, 2, x & 0xffff);
    return r;
}

Record at_tick(int slot, int tick)
{
    // Filled with a pattern first, so that a byte snapshot_at_tick fails to write shows up in the
    // comparison.
    Record out(BIKE_STATE_SIZE, 0xee);
    snapshot_at_tick(slot, out.data(), tick);
    return out;
}

Record lerp(const Record &a, const Record &b, float t)
{
    Record out(BIKE_STATE_SIZE);
    snapshot_lerp(out.data(), a.data(), b.data(), t);
    return out;
}

const Record ZEROS(BIKE_STATE_SIZE, 0);

// Tick 105 lies halfway between 100 and 110, so x is 1500. Tick 376 is 256 ticks past the newest
// state and still gets it unchanged: nothing is extrapolated.
TEST(SnapshotHistory, ATickFindsTheStatesAroundIt)
{
    snapshot_store(3, 100, state(1000).data());
    snapshot_store(3, 110, state(2000).data());
    snapshot_store(3, 120, state(4000).data());
    snapshot_store(3, 120, state(9999).data()); // the newest tick again: dropped
    struct Case {
        int tick;
        Record expected;
    } cases[] = {
        {105, lerp(state(1000), state(2000), 0.5f)},
        {115, lerp(state(2000), state(4000), 0.5f)},
        {110, state(2000)},
        {120, state(4000)},
        {121, state(4000)}, // everything stored is older: the newest
        {376, state(4000)}, // 2 s past the newest
        {100, state(1000)},
        // Only empty records are older: the oldest stored state, not the live bike.
        {90, state(1000)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(at_tick(3, c.tick), c.expected) << c.tick;
    EXPECT_EQ(field(at_tick(3, 105), 0, 3), 1500u);
}

TEST(SnapshotHistory, WithoutOlderStatesTheLiveBikeIsPacked)
{
    EXPECT_EQ(at_tick(5, 100), ZEROS) << "nothing stored and no bike";
    // 130 states go in and ticks 2 to 129 stay, 128 in all. With no empty record left, a tick
    // before 2 has nothing older to find and falls through to the live bike, which slot 6 lacks,
    // hence the zeros.
    for (int t = 0; t < 130; t++) // the ring overwrites ticks 0 and 1
        snapshot_store(6, t, state(100 + t).data());
    EXPECT_EQ(at_tick(6, 1), ZEROS) << "older than every kept state";
    EXPECT_EQ(at_tick(6, 3), state(102 + 1)) << "the oldest kept is at tick 2";
    EXPECT_EQ(at_tick(6, 200), state(229));

    DynamicsWorld world;
    world.ground([](float, float) { return 10.0f; });
    rider_bikes[5] = world.add_bike("av250(2009)", 100, 100);
    Record live(BIKE_STATE_SIZE);
    bike_state_pack(rider_bikes[5], live.data());
    EXPECT_EQ(at_tick(5, 100), live);
    // The bike belongs to this test's world, so the slot is emptied before the world goes out of
    // scope.
    rider_bikes[5] = nullptr;

    snapshot_clear();
    EXPECT_EQ(at_tick(6, 200), ZEROS);
    EXPECT_EQ(snapshot_newest[6], 0);
    EXPECT_EQ(snapshot_ticks[6][127], -1);
}

TEST(SnapshotLerp, PlainFieldsAndTheStatusByte)
{
    Record a = state(1000, 0, 0x31), b = state(3000, 0, 0xf7);
    // The ends come back, the renormalised quaternions to within their last code.
    for (float t : {0.0f, 1.0f}) {
        Record out = lerp(a, b, t), expected = t == 0 ? a : b;
        for (int i = 0; i < BIKE_STATE_SIZE; i++) {
            // Quaternion bytes are compared as whole 16-bit codes, from the first byte of each. A
            // difference of one code may change both bytes, so the second is not compared alone.
            int frame_q = i >= 9 && i < 17, rider_q = i >= 26 && i < 34;
            if (!frame_q && !rider_q) {
                EXPECT_EQ(out[i], expected[i]) << i;
            } else if ((i - (frame_q ? 9 : 26)) % 2 == 0) {
                EXPECT_LE(abs((int)field(out, i, 2) - (int)field(expected, i, 2)), 1) << i;
            }
        }
    }
    // A quarter of the way from 1000 to 3000 is 1500, and the field at 3 holds half of that.
    Record mid = lerp(a, b, 0.25f);
    EXPECT_EQ(field(mid, 0, 3), 1500u);
    EXPECT_EQ(field(mid, 3, 3), 750u);
    EXPECT_EQ(field(mid, 37, 2), 1500u);
    EXPECT_EQ(mid[36], 0x31) << "status of the nearer record";
    EXPECT_EQ(lerp(a, b, 0.75f)[36], 0xf7);
    // t is not limited to 0..1: 2 gives 1000 + 2 * 2000 = 5000. The result is limited instead: -1
    // would give -1000 and becomes 0, and the last case would pass 24 bits and stops at the
    // largest value.
    EXPECT_EQ(field(lerp(a, b, 2), 0, 3), 5000u) << "beyond b";
    EXPECT_EQ(field(lerp(a, b, -1), 0, 3), 0u) << "clamped at the low end";
    EXPECT_EQ(field(lerp(state(0xff0000), state(0xffff00), 3), 0, 3), 0xffffffu);
}

// The expected values take 255 codes to a turn. From 250 to 5 is 10 codes forward, and half of
// that reaches 255, which is 0 again. From 200 to 0 is 55 forward, and half of it, 27.5, is cut to
// give 227.
TEST(SnapshotLerp, WheelAnglesGoTheShorterWayRound)
{
    const struct {
        int a, b;
        float t;
        int expected;
    } cases[] = {
        {250, 5, 0.5f, 0},   // forward through the end of the turn
        {5, 250, 0.5f, 0},   // backward through it
        {10, 40, 0.5f, 25},
        {0, 200, 0.5f, 100}, // up to seven eighths forward stays forward
        {200, 0, 0.5f, 227},
        {250, 5, 0.0f, 250},
        {250, 5, 1.0f, 5},
    };
    for (const auto &c : cases) {
        Record out = lerp(state(0, (uint8_t)c.a), state(0, (uint8_t)c.b), c.t);
        EXPECT_EQ(out[34], c.expected) << c.a << " -> " << c.b;
        EXPECT_EQ(out[35], c.expected) << c.a << " -> " << c.b;
    }
}

TEST(SnapshotLerp, QuaternionsTurnHalfWayEitherSign)
{
    auto encode = [](Record &r, int offset, const double q[4]) {
        // The same coding as in state(): 1 becomes 65535 and 0 becomes 32767.
        for (int i = 0; i < 4; i++)
            put_field(r, offset + 2 * i, 2, (uint32_t)floor((q[i] + 1) * 0.5 * 65535));
    };
    auto decode = [](const Record &r, int offset, int i) {
        return 2 * field(r, offset + 2 * i, 2) / 65535.0 - 1;
    };
    // q and -q are the same rotation, so both ends must give 45 degrees about +y. Blending towards
    // the negated one without flipping its sign would go the long way round, to 135 degrees about
    // -y.
    Record a = state(0), b = state(0), b_negated = state(0);
    const double quarter[4] = {cos(M_PI / 4), 0, sin(M_PI / 4), 0}; // 90 degrees about y
    const double negated[4] = {-quarter[0], 0, -quarter[2], 0};
    encode(b, 9, quarter);
    encode(b, 26, quarter);
    encode(b_negated, 9, negated);
    encode(b_negated, 26, negated);
    for (const Record *end : {&b, &b_negated}) {
        Record mid = lerp(a, *end, 0.5f);
        for (int offset : {9, 26}) {
            // The result may come back with either sign, so the angle is taken from the size of w
            // and the direction of the axis from the sign of w * y.
            double w = decode(mid, offset, 0), y = decode(mid, offset, 2);
            EXPECT_NEAR(2 * acos(fabs(w)), M_PI / 4, 1e-3) << offset;
            EXPECT_GT(w * y, 0) << "about +y";
            EXPECT_NEAR(decode(mid, offset, 1), 0, 1e-4);
            EXPECT_NEAR(w * w + y * y, 1, 1e-3);
        }
    }
}

} // namespace
