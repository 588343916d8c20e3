// The built-in bike definitions: lookup and fallback, the typed-in values, read-outs and torque.
#include "bike/bikedef.h"
#include "services/util/message.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

namespace {

// Checks the table of built-in bikes against values typed in a second time here. Rows are reached
// by walking bike_definitions up to its null end or by name: bikedef_find gives null for an
// unknown name, while bikedef_lookup picks a substitute and posts a message. The message checks
// read the shared message_log, so each must follow its lookup at once. The last tests feed single
// rows to the read-out and torque functions.
const char *last_message(void)
{
    // next is the slot to be written next, so the newest line sits one before it. Adding
    // MESSAGE_LOG_LINES - 1 instead of subtracting 1 keeps the index from going negative when next
    // is 0.
    return message_log.lines[(message_log.next + MESSAGE_LOG_LINES - 1) % MESSAGE_LOG_LINES];
}

TEST(BikeDef, FindMatchesWholeNamesCaseSensitively)
{
    // Order matters, since each name is compared with the row at the same index. A row added to
    // the table without a name here leaves a null at the end, which fails the comparison.
    const char *order[BIKE_DEFINITIONS] = {
        "av250(2009)", "bk250f(2009)", "cz250(2009)", "dn250f(2009)", "av250(2008)",
        "bk250f(2008)", "cz250(2008)", "dn250f(2008)", "av125", "bk125", "cz125", "dn125",
        "ex125", "av250(2007)", "bk250f(2007)", "cz250(2007)", "dn250f(2007)", "dn250f_se(2006)",
    };
    for (int i = 0; i < BIKE_DEFINITIONS; i++) {
        ASSERT_NE(bike_definitions[i], nullptr);
        EXPECT_STREQ(bike_definitions[i]->name, order[i]);
        EXPECT_EQ(bikedef_find(order[i]), bike_definitions[i]);
    }
    // The extra null entry ends the later walks, which loop while bike_definitions[i] is not null.
    EXPECT_EQ(bike_definitions[BIKE_DEFINITIONS], nullptr);
    EXPECT_EQ(bikedef_find("AV250(2009)"), nullptr);
    EXPECT_EQ(bikedef_find("av250"), nullptr);
    EXPECT_EQ(bikedef_find(""), nullptr);
}

TEST(BikeDef, LookupFallsBackToASimilarBikeAndSaysSo)
{
    // A name containing 125 falls back to av125 and the others here to bk250f(2009), even one that
    // differs from a real name just in case. The long name shows the message quoting its first 20
    // characters.
    struct Case {
        const char *requested;
        const char *taken;
        const char *message;
    } cases[] = {
        {"xq125", "av125", "bike info for 'xq125' not found using 'av125' instead"},
        {"foo", "bk250f(2009)", "bike info for 'foo' not found using 'bk250f(2009)' instead"},
        {"AV250(2009)", "bk250f(2009)",
         "bike info for 'AV250(2009)' not found using 'bk250f(2009)' instead"},
        {"a-very-long-name-125-of-a-bike", "av125",
         "bike info for 'a-very-long-name-125' not found using 'av125' instead"},
    };
    for (const Case &c : cases) {
        const BikeDef *def = bikedef_lookup(c.requested);
        ASSERT_NE(def, nullptr);
        EXPECT_STREQ(def->name, c.taken) << c.requested;
        EXPECT_STREQ(last_message(), c.message);
    }

    int next = message_log.next;
    EXPECT_STREQ(bikedef_lookup("ex125")->name, "ex125");
    EXPECT_EQ(message_log.next, next) << "a known name posts nothing";
}

TEST(BikeDef, TorqueTablesOfTheTwoWrittenOutRows)
{
    // Entry i holds the torque at i x 500 rpm, so the peak of 20.39 at entry 17 belongs to 8500
    // rpm.
    const float av250_open[BIKE_TORQUE_ENTRIES] = {
        5, 5, 5, 5, 5, 6.4f, 7.9f, 9.4f, 10.8f, 12.3f, 13.8f, 15.3f, 16.3f, 17.76f, 19.1f, 19.9f,
        20.27f, 20.39f, 20.23f, 19.99f, 19.21f, 18.69f, 18.23f, 17.21f, 16.61f, 15.92f, 15.21f,
        13.97f, 0, -1, -2, -2, -3, -3, -4, -4, -5, -5, -6, -6, -7, -7, -8, -8, -9, -9, -10, -10,
        -11, -11,
    };
    const float av125_open[BIKE_TORQUE_ENTRIES] = {
        5, 5, 5, 5, 5, 5.7f, 6.4f, 7.2f, 7.9f, 8.6f, 9.453804f, 10.217747f, 10.329156f, 10.66583f,
        11.404588f, 12.465015f, 13.261586f, 14.149811f, 14.764274f, 15.811625f, 15.966424f,
        15.9064f, 15.756339f, 15.116952f, 12.736374f, 2.100845f, 0, 0, -1, -1, -2, -2, -3, -3, -4,
        -4, -5, -5, -6, -6, -7, -7, -8, -8, -9, -9, -10, -10, -11, -11,
    };
    const float two_closed_start[22] = {2, 1, 0, 0, -1, -1.2f, -1.4f, -1.6f, -1.8f, -2, -2.25f,
                                        -2.5f, -2.75f, -3, -3.33f, -3.67f, -4, -5, -6, -7, -8, -9};
    const BikeDef *four = bikedef_find("av250(2009)");
    const BikeDef *two = bikedef_find("av125");
    for (int i = 0; i < BIKE_TORQUE_ENTRIES; i++) {
        EXPECT_EQ(four->torque_open[i], av250_open[i]) << i;
        EXPECT_EQ(two->torque_open[i], av125_open[i]) << i;
        // The halving is done on integers, so values come in pairs: entries 4 and 5 give -1, 6 and
        // 7 give -2. The bound at 0 stops entry 3 from reaching -1.
        float four_closed = i < 4 ? (float)(2 - i > 0 ? 2 - i : 0) : (float)-((i - 2) / 2);
        EXPECT_EQ(four->torque_closed[i], four_closed) << i;
        float two_closed = i < 22 ? two_closed_start[i] : (float)-((i - 2) / 2);
        EXPECT_EQ(two->torque_closed[i], two_closed) << i;
    }
    for (int i = 0; bike_definitions[i]; i++) {
        const BikeDef *d = bike_definitions[i];
        // Rows of one engine type share the same closed-throttle values, so the two tables checked
        // above stand for the rest.
        const BikeDef *same = d->two_stroke ? two : four;
        EXPECT_EQ(memcmp(d->torque_closed, same->torque_closed, sizeof d->torque_closed), 0)
            << d->name;
    }
}

// Our own curves must keep to the stated shape: five entries of 5, the peak in its band, the
// shared negative run from entry 29, no jumps before the cut, and model years close together.
TEST(BikeDef, EveryFullThrottleCurveKeepsToItsBounds)
{
    for (int i = 0; bike_definitions[i]; i++) {
        const BikeDef *d = bike_definitions[i];
        const float *t = d->torque_open;
        for (int j = 0; j < 5; j++)
            EXPECT_EQ(t[j], 5) << d->name;
        for (int j = 29; j < BIKE_TORQUE_ENTRIES; j++)
            EXPECT_EQ(t[j], -(float)((j - 26) / 2)) << d->name << " entry " << j;
        int peak = 0;
        for (int j = 1; j < BIKE_TORQUE_ENTRIES; j++)
            if (t[j] > t[peak])
                peak = j;
        EXPECT_GE(t[peak], 15.8f) << d->name;
        EXPECT_LE(t[peak], 20.4f) << d->name;
        // The band is in rpm, hence the factor 500 below: av250(2009) peaks at entry 17, which is
        // 8500, and av125 at entry 20, which is 10000.
        float low = d->two_stroke ? 9500 : 8000, high = d->two_stroke ? 10500 : 9500;
        EXPECT_GE(peak * 500, low) << d->name;
        EXPECT_LE(peak * 500, high) << d->name;
        // Stops at entry 23 because a curve may drop steeply after it: av125 falls from 15.12 to
        // 12.74 at entry 24, more than the limit.
        for (int j = 5; j < 24; j++)
            EXPECT_LT(fabsf(t[j] - t[j - 1]), 1.65f) << d->name << " entry " << j;
    }
    const char *years[][3] = {{"av250(2009)", "av250(2008)", "av250(2007)"},
                              {"bk250f(2009)", "bk250f(2008)", "bk250f(2007)"},
                              {"cz250(2009)", "cz250(2008)", "cz250(2007)"},
                              {"dn250f(2009)", "dn250f(2008)", "dn250f(2007)"}};
    for (auto &model : years) {
        const BikeDef *newest = bikedef_find(model[0]);
        for (const char *name : model) {
            const BikeDef *d = bikedef_find(name);
            for (int j = 0; j < BIKE_TORQUE_ENTRIES; j++)
                EXPECT_LT(fabsf(d->torque_open[j] - newest->torque_open[j]), 0.75f) << name;
            EXPECT_EQ(memcmp(d->gear_ratios, newest->gear_ratios, sizeof d->gear_ratios), 0);
            EXPECT_EQ(d->primary_ratio, newest->primary_ratio);
        }
    }
}

TEST(BikeDef, RowsDifferWhereTheTableSays)
{
    const BikeDef *se = bikedef_find("dn250f_se(2006)");
    const BikeDef *dn = bikedef_find("dn250f(2007)");
    EXPECT_STREQ(se->bike_texture, "@dn250f_se.png");
    EXPECT_STREQ(dn->bike_texture, "@dn250f.png");
    // Numbers compared as bytes, in the two runs of fields between the pointers.
    auto bytes_equal = [&](const void *a_first, const void *a_last, size_t last_size) {
        size_t size = (const char *)a_last - (const char *)a_first + last_size;
        size_t offset = (const char *)a_first - (const char *)se;
        return memcmp((const char *)se + offset, (const char *)dn + offset, size) == 0;
    };
    EXPECT_TRUE(bytes_equal(&se->front_wheel, &se->rider_mass, sizeof se->rider_mass));
    EXPECT_TRUE(bytes_equal(&se->head_point, &se->shin, sizeof se->shin));
    // Walks the name fields like an array, which relies on 23 string pointers following one
    // another from frame_model on.
    const char *const *names_se = &se->frame_model, *const *names_dn = &dn->frame_model;
    for (int i = 0; i < 23; i++) {
        if (names_se + i != &se->bike_texture) {
            EXPECT_STREQ(names_se[i], names_dn[i]) << i;
        }
    }

    const BikeDef *cz = bikedef_find("cz125");
    EXPECT_STREQ(cz->frame_model, "@cz125_frame.km");
    EXPECT_STREQ(cz->fork_upper_model, "@cz125_fork_upper.km");
    EXPECT_STREQ(cz->fork_lower_model, "@cz125_fork_lower.km");
    EXPECT_STREQ(cz->swingarm_model, "@cz125_swingarm.km");
    EXPECT_STREQ(cz->side_plates_model, "@cz125_side_plates.km");
    EXPECT_STREQ(cz->front_plate_model, "@cz125_front_plate.km");
    EXPECT_STREQ(cz->frame_shape, "@generic_frame.shp");
    EXPECT_STREQ(cz->rider_plate_model, "@rider_plate.km");
    EXPECT_EQ(cz->front_sprocket, 12);
    EXPECT_EQ(cz->rear_sprocket, 50);
    EXPECT_EQ(cz->gear_ratios[5], 0.95f);
    EXPECT_EQ(cz->rev_limit_rpm, 13750);
    EXPECT_EQ(cz->two_stroke, 1);
    // A sixth ratio can be -1, while the loop below demands that the first five are positive in
    // every row.
    EXPECT_EQ(bikedef_find("av250(2009)")->gear_ratios[5], -1);
    for (int i = 0; bike_definitions[i]; i++) {
        for (int g = 0; g < 5; g++)
            EXPECT_GT(bike_definitions[i]->gear_ratios[g], 0) << bike_definitions[i]->name;
        // An address comparison: every row points to one shared set of rider points.
        EXPECT_EQ(bike_definitions[i]->rider_points, bike_definitions[0]->rider_points);
    }
}

TEST(BikeDef, BodyMassesAddUpToTheQuotedTotal)
{
    const BikeDef *d = bikedef_find("av250(2009)");
    // The frame body carries two thirds of the rider's mass and the rider body the last third: of
    // 4.6875, 3.125 goes here and 1.5625 to the rider.
    float frame = d->frame_mass + d->rider_mass * 2 / 3;
    float rider = d->rider_mass / 3;
    float front = d->front_wheel.ring_mass + d->front_wheel.hub_mass;
    float rear = d->rear_wheel.ring_mass + d->rear_wheel.hub_mass;
    EXPECT_NEAR(frame, 7.365, 1e-5);
    EXPECT_NEAR(rider, 1.5625, 1e-6);
    EXPECT_NEAR(2 * d->swingarm_mass, 1.00875, 1e-6);
    EXPECT_NEAR(front, 0.5625, 1e-6);
    EXPECT_NEAR(rear, 0.78125, 1e-6);
    EXPECT_NEAR(frame + rider + 2 * d->fork_mass + 2 * d->swingarm_mass + front + rear, 12.68625,
                1e-5);
    EXPECT_EQ(d->shoulders[0][0], -0.556f);
    EXPECT_EQ(d->shoulders[1][0], 0.556f);
    EXPECT_EQ(d->pegs[0][1], -0.557f);
    EXPECT_EQ(d->rider_points[8][1], -0.88f);
}

TEST(BikeDef, SetupReadOutsClampTheFraction)
{
    const BikeDef *d = bikedef_find("av250(2009)");
    EXPECT_NEAR(bikedef_fork_spring_kgmm(d, 0.5f), 0.4500, 0.0005);
    // Fractions outside 0 to 1 must act as the nearer end, so -1 reads as 0 and 2 as 1.
    EXPECT_FLOAT_EQ(bikedef_fork_spring_kgmm(d, -1), bikedef_fork_spring_kgmm(d, 0));
    EXPECT_FLOAT_EQ(bikedef_fork_spring_kgmm(d, 2), bikedef_fork_spring_kgmm(d, 1));
    EXPECT_NEAR(bikedef_fork_spring_kgmm(d, 0), 510.6964 * 0.0007440819724087572, 1e-5);
    EXPECT_NEAR(bikedef_shock_spring_kgmm(d, 1), 4031.814 * 0.0014881639448175144, 1e-4);
    EXPECT_NEAR(bikedef_fork_preload_mm(d, 1), 25.4, 1e-4);
    // The level falls as the fraction rises, from 127.0 at 0 to 76.2 at 1.
    EXPECT_NEAR(bikedef_fork_oil_level_mm(d, 0), 127.0, 1e-3);
    EXPECT_NEAR(bikedef_fork_oil_level_mm(d, 2), 76.2, 1e-3);
    EXPECT_NEAR(bikedef_shock_preload_mm(d, 0.5f), 4.191, 1e-4);
    EXPECT_EQ(bikedef_front_sprocket(d), 13);
    EXPECT_EQ(bikedef_rear_sprocket(bikedef_find("av125")), 52);
}

TEST(BikeDef, TorqueLooksUpTheNearestEntryAndBlendsByThrottle)
{
    const BikeDef *d = bikedef_find("av250(2009)");
    // bikedef_torque takes radians per second; 9.5493 is 60 / (2 pi), the rpm in one radian per
    // second.
    const float per_rpm = 1 / 9.549296585513721f;
    EXPECT_EQ(bikedef_torque(d, 0, 0), 2);
    EXPECT_EQ(bikedef_torque(d, -100, 1), 5);
    EXPECT_FLOAT_EQ(bikedef_torque(d, 8500 * per_rpm, 1), 20.39f);
    EXPECT_FLOAT_EQ(bikedef_torque(d, 8740 * per_rpm, 0.5f), -7 + (20.39f + 7) * 0.5f);
    EXPECT_FLOAT_EQ(bikedef_torque(d, 8760 * per_rpm, 0), -8);
    // Speeds past the table's end use its last entry, as negative ones use the first.
    EXPECT_EQ(bikedef_torque(d, 1e6f, 1), -11);
}

} // namespace
