// Auto pilot planning on hand-made line tables: line costs, the fit between lines, chains over
// the lap, pick weights, and the strategy a personality rides by its lead.
#include "race/autopilot_plan.h"
#include "race/race_start.h"
#include "tests/race/gate_course.h"
#include "tests/race/line_fixture.h"

#include <gtest/gtest.h>

namespace {

TEST(AutopilotPlan, LineCostsOfEachStrategy)
{
    struct Case {
        int tests, failures, sum;
        int cost[4];
    };
    static const Case cases[] = {
        // mean 1280 with one failure in six: 5 s times the share (scaled) on top of the mean.
        {5, 1, 6400, {1386, 1401, 1706, 8000}},
        // Four tests are too few for strategies 0 and 1; strategy 2 takes one.
        {4, 0, 5120, {1000000, 1000000, 1280, 7000}},
        {1, 0, 900, {1000000, 1000000, 900, 5000}},
        {1, 1, 900, {1000000, 1000000, 1540, 7000}},
        // Untried lines cost the tester nothing, untested ones cost it the bits of 4 failures.
        {0, 0, 0, {1000000, 1000000, 1000000, 0}},
        {0, 2, 0, {1000000, 1000000, 1000000, 8000}},
        // A line failing more than four times per test puts the tester off.
        {1, 10, 900, {1000000, 1000000, 1540, 100000}},
        // Always failing: the share is capped at 5 s.
        {6, 30, 600, {633, 709, 740, 100000}},
    };
    for (const Case &c : cases) {
        AutopilotLine line = {};
        line.tests = c.tests;
        line.failures = c.failures;
        line.sum_segment_ticks = c.sum;
        for (int s = 0; s < 4; s++)
            EXPECT_EQ(autopilot_line_cost(&line, s), c.cost[s])
                << "tests " << c.tests << " failures " << c.failures << " strategy " << s;
    }
}

TEST(AutopilotPlan, CircleCentreThroughThreePoints)
{
    LineSample a = {60, 3, 20, 0, 0}, b = {10, 4, 70, 0, 0}, c = {-40, 5, 20, 0, 0};
    float centre[3];
    autopilot_circle_centre(centre, &a, &b, &c);
    EXPECT_NEAR(centre[0], 10, 1e-3);
    EXPECT_EQ(centre[1], 3) << "at the first point's height";
    EXPECT_NEAR(centre[2], 20, 1e-3);

    // Collinear points: a centre far off to the side, so the circle is a straight line.
    LineSample d = {0, 0, 0, 0, 0}, e = {0, 0, 10, 0, 0}, f = {0, 0, 20, 0, 0};
    autopilot_circle_centre(centre, &d, &e, &f);
    EXPECT_GT(fabsf(centre[0]), 1e6f);
}

TEST(AutopilotPlan, FitOnTheEndCircleWithinTheWindows)
{
    LineTable table(0, 2);
    const AutopilotLine *end = table.arc(0, 0, 50, 0, 90, 40);
    struct Case {
        float radius, second_radius, speed;
        int fits;
        const char *what;
    };
    static const Case cases[] = {
        {50, 50, 40, 1, "on the circle"},
        {52, 52, 40, 1, "2 ft outside"},
        {48, 48, 40, 1, "2 ft inside"},
        {53, 53, 40, 0, "3 ft outside"},
        {47, 47, 40, 0, "3 ft inside"},
        {50, 52.5f, 40, 0, "runs off the curve"},
        {50, 50, 25, 1, "15 ft/s slower"},
        {50, 50, 24, 0, "16 ft/s slower"},
        {50, 50, 100, 1, "faster"},
    };
    for (const Case &c : cases) {
        LineSample *s = (LineSample *)malloc(2 * sizeof(LineSample));
        float a = 90.0f * 3.14159265f / 180, b = 100.0f * 3.14159265f / 180;
        s[0] = {c.radius * cosf(a), 0, c.radius * sinf(a), c.speed, 0};
        s[1] = {c.second_radius * cosf(b), 0, c.second_radius * sinf(b), c.speed, 0};
        const AutopilotLine *next = table.put(1, 0, s, 2);
        EXPECT_EQ(autopilot_lines_fit(end, next), c.fits) << c.what;
    }
    // A line of two samples has no end curve to follow on from.
    const AutopilotLine *shortline = table.arc(0, 1, 50, 70, 80);
    const AutopilotLine *next = table.arc(1, 1, 50, 90, 120);
    EXPECT_EQ(autopilot_lines_fit(shortline, next), 0);
    EXPECT_EQ(autopilot_lines_fit(end, next), 1);
}

TEST(AutopilotPlan, NoFitAnywhereGivesImpossibleChainsAndEqualWeights)
{
    LineTable table(1, 2);
    // Radii 50, 60 and 70 in turn: nothing starts where anything ends.
    for (int s = 0; s < 3; s++)
        for (int i = 0; i < 3; i++)
            table.arc(s, i, 50.0f + 10.0f * (float)((s + i) % 3) + 100.0f * (float)s, 0, 90);
    static ChainPreds pred[PLAN_SEGMENTS - 1];
    static ChainScores score;
    autopilot_score_chains(pred, &score, 0, PLAN_SEGMENTS, 0);
    for (int r = 0; r < LINES_PER_SEGMENT; r++)
        for (int j = 0; j < LINES_PER_SEGMENT; j++)
            ASSERT_EQ(score[r][j], CHAIN_IMPOSSIBLE) << r << " " << j;
    for (int segment : {1, 2})
        for (int strategy = 0; strategy < 4; strategy++) {
            float w[LINES_PER_SEGMENT];
            autopilot_pick_weights(w, segment, strategy);
            for (float x : w)
                ASSERT_EQ(x, 1.0f) << segment << " " << strategy;
        }
}

// A lap of two segments on concentric circles: the closed lap is the cheapest line that comes
// back to itself, not the cheapest line of either segment, and the first lap must end on it.
TEST(AutopilotPlan, BestChainsCloseTheLapAndLeadIntoIt)
{
    LineTable table(1, 2);
    int outer_start = table.arc(0, 0, 60, -90, 0, 40, 5, 900)->id;
    table.arc(0, 1, 50, -90, 0, 40, 5, 100); // cheaper, but ends off the closed lap
    table.arc(1, 0, 50, 0, 180, 40, 5, 100);
    int outer_1 = table.arc(1, 1, 60, 0, 180, 40, 5, 200)->id;
    table.arc(2, 0, 50, 180, 360, 40, 5, 500);
    int outer_2 = table.arc(2, 1, 60, 180, 360, 40, 5, 150)->id;
    autopilot_plan();
    // Inner lap 100 + 500, outer lap 200 + 150.
    EXPECT_EQ(best_chains[0], outer_start);
    EXPECT_EQ(best_chains[1], outer_1);
    EXPECT_EQ(best_chains[2], outer_2);
    for (int t = 1; t < 3; t++)
        for (int s = 0; s < 3; s++)
            EXPECT_EQ(best_chains[3 * t + s], best_chains[s]) << t << " " << s;

    // With four tests a line is not recommended under strategies 0 and 1.
    for (int s = 0; s < 3; s++)
        for (int i = 0; i < LINES_PER_SEGMENT; i++)
            table.slot(s, i)->tests = table.slot(s, i)->count ? 4 : 0;
    autopilot_plan();
    for (int t = 0; t < 2; t++)
        for (int s = 0; s < 3; s++)
            EXPECT_EQ(best_chains[3 * t + s], 0) << t << " " << s;
}

TEST(AutopilotPlan, OneSegmentLapIsALineThatFitsItself)
{
    LineTable table(1, 1);
    int start = table.arc(0, 0, 50, -90, 0)->id;
    // Cheap, but it curls inward and does not come round to its own start.
    LineSample *curl = (LineSample *)malloc(7 * sizeof(LineSample));
    static const float radii[7] = {50, 50, 50, 50, 40, 35, 30};
    for (int k = 0; k < 7; k++) {
        float a = (float)k * 10 * 3.14159265f / 180;
        curl[k] = {radii[k] * cosf(a), 0, radii[k] * sinf(a), 40, 0};
    }
    const AutopilotLine *curled = table.put(1, 0, curl, 7, 5, 100);
    ASSERT_EQ(autopilot_lines_fit(curled, curled), 0);
    int round = table.arc(1, 1, 50, 0, 350, 40, 5, 2000)->id;
    autopilot_plan();
    EXPECT_EQ(best_chains[0], start);
    EXPECT_EQ(best_chains[1], round);
}

TEST(AutopilotPlan, WeightsFollowTheCheapestChainsTheBestChainAndTheStart)
{
    LineTable table(1, 1);
    table.arc(0, 0, 50, -90, 0);
    table.arc(1, 0, 50, 0, 350, 40, 5, 640);
    table.arc(1, 1, 60, 0, 350, 40, 5, 1280);
    current_tick = 0;
    float w[LINES_PER_SEGMENT];
    autopilot_pick_weights(w, 1, 0);
    EXPECT_FLOAT_EQ(w[0], 1.0f);
    EXPECT_FLOAT_EQ(w[1], 0.5f) << "eight laps at twice the cost";

    // From 40 s the best chain's line blends toward full weight, all of it from 60 s.
    best_chains[1] = table.slot(1, 1)->id;
    for (auto [seconds, weight] : {std::pair{40, 0.5f}, {50, 0.75f}, {60, 1.0f}, {90, 1.0f}}) {
        current_tick = seconds * 128;
        autopilot_pick_weights(w, 1, 0);
        EXPECT_FLOAT_EQ(w[1], weight) << seconds;
        autopilot_pick_weights(w, 1, STRATEGY_TESTER);
        EXPECT_NEAR(w[1], 1.0f, 1e-6) << "the tester has no best chain: the costs are equal";
    }
    // At the start segment every weight is lifted toward 1.
    current_tick = 0;
    autopilot_pick_weights(w, 0, 0);
    EXPECT_FLOAT_EQ(w[0], 1.0f);
    EXPECT_NEAR(w[1], 0.8f, 1e-4) << "an empty slot with no chain";
    current_tick = 0;
}

TEST(AutopilotPlan, StrategyByLeadOverTheRunnerUp)
{
    GateCourse course;
    Bike *leader = course.rider(0, SLOT_AUTOPILOT);
    Bike *second = course.rider(1, SLOT_AUTOPILOT);
    struct Case {
        const char *personality;
        int lead_ticks; // at the runner-up's last gate
        int strategy;
    };
    static const Case cases[] = {
        {"pellun", 0, 2},    {"pellun", 1280, 2}, {"pellun", 1281, 1},
        {"asdor", 1280, 1},  {"asdor", 3000, 0},  {"vorka", 3000, 0},
        {"vorka", 0, 0},     {"tester", 3000, 3},
    };
    for (const Case &c : cases) {
        autopilot_set_personality(leader, c.personality);
        GateCourse::times(leader, {100, 200, 300});
        GateCourse::times(second, {100, 200 + c.lead_ticks});
        standings_count = 0;
        standings_update();
        ASSERT_EQ(standings[0].slot, 0);
        EXPECT_EQ(autopilot_strategy(leader), c.strategy) << c.personality << " " << c.lead_ticks;

        // The same robot behind rides its close strategy.
        autopilot_set_personality(second, c.personality);
        EXPECT_EQ(autopilot_strategy(second), personalities[second->personality].strategy_close);
    }
    // Alone in the standings there is no lead.
    autopilot_set_personality(leader, "pellun");
    rider_bikes[1] = nullptr;
    standings_count = 0;
    standings_update();
    EXPECT_EQ(autopilot_strategy(leader), 2);
}

} // namespace
