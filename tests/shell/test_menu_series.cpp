// The series event screen's standings without a window: rounds of one to three motos, the
// cells of each, the totals of a block and their order.
#include "race/series.h"
#include "services/util/sim_constants.h"
#include "shell/menu_screens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A series of two robots and the player; each event's finishing positions and overall round
// positions are given by rider (0-based), round_points[0] = 0 for an event that ends no round.
struct SeriesFixture : ::testing::Test {
    std::vector<SeriesEvent> events;
    Series series = {};

    void SetUp() override
    {
        series.name = "Summer Series";
        series.robot_count = 2;
        series.robot_numbers[0] = 12;
        series.robot_numbers[1] = 7;
    }
    // An event; ends_round gives it round points of 10, 5, 2 by overall position.
    void event(bool ends_round, std::vector<int> finish, std::vector<int> overall = {})
    {
        SeriesEvent e = {};
        e.name = "moto";
        if (ends_round) {
            e.round_points[0] = 10;
            e.round_points[1] = 5;
            e.round_points[2] = 2;
        }
        for (size_t r = 0; r < finish.size(); r++)
            e.finish_positions[r] = finish[r];
        for (size_t r = 0; r < overall.size(); r++)
            e.round_positions[r] = overall[r];
        events.push_back(e);
        series.events = events.data();
        series.event_count = (int)events.size();
    }
    std::string cell(int round, int rider)
    {
        int first = -1, end = -1;
        EXPECT_TRUE(menu_series_round(&series, round, &first, &end)) << round;
        char text[64];
        menu_series_cell(&series, first, end, rider, text, sizeof text);
        return text;
    }
    std::vector<int> order(int block, std::vector<int> *totals = nullptr)
    {
        SeriesRow rows[MAX_RIDERS];
        int n = menu_series_rows(&series, block, rows);
        std::vector<int> riders;
        for (int i = 0; i < n; i++) {
            riders.push_back(rows[i].rider);
            if (totals)
                totals->push_back(rows[i].total);
        }
        return riders;
    }
};

TEST_F(SeriesFixture, CellsOfOneTwoAndThreeMotoRounds)
{
    event(true, {1, 0, 2}, {1, 0, 2});        // round 1: one moto
    event(false, {0, 2, 1});                  // round 2: two motos
    event(true, {1, 0, 2}, {0, 1, 2});
    event(false, {2, 1, 0});                  // round 3: three motos
    event(false, {2, 0, 1});
    event(true, {0, 1, 2}, {2, 0, 1});
    event(false, {0, 1, 2});                  // round 4: two motos, the second not run
    event(true, {0, 1, 2}, {0, 1, 2});
    EXPECT_EQ(menu_series_round_count(&series), 4);

    series.completed = 0;
    EXPECT_EQ(cell(0, 0), "-") << "nothing run";
    series.completed = 7;
    EXPECT_EQ(cell(0, 0), "5 (2)") << "points and overall position";
    EXPECT_EQ(cell(0, 1), "10 (1)");
    EXPECT_EQ(cell(1, 0), "10 (1-2)") << "points and both finishes";
    EXPECT_EQ(cell(1, 2), "2 (2-3)");
    EXPECT_EQ(cell(2, 2), "5 (1-2-3)");
    EXPECT_EQ(cell(3, 1), "- (2-)") << "only the first moto run";
    EXPECT_EQ(cell(3, 2), "- (3-)");
}

TEST_F(SeriesFixture, TotalsSortHigherFirstAndTiesByRider)
{
    event(true, {0, 1, 2}, {2, 0, 1}); // robot 7 10, the player 5, robot 12 2
    event(true, {0, 1, 2}, {0, 2, 1}); // robot 12 10, the player 5, robot 7 2
    series.completed = 2;
    std::vector<int> totals;
    EXPECT_EQ(order(0, &totals), (std::vector<int>{0, 1, 2}))
        << "12 points each: robots before the player, in their order";
    EXPECT_EQ(totals, (std::vector<int>{12, 12, 10}));

    series.completed = 1;
    EXPECT_EQ(order(0), (std::vector<int>{1, 2, 0})) << "only the first round counts yet";
}

TEST_F(SeriesFixture, TheSecondBlockOfTenRoundsCountsRoundsOneToTen)
{
    for (int r = 0; r < 10; r++)
        event(true, {0, 1, 2}, r < 8 ? std::vector<int>{1, 0, 2} : std::vector<int>{0, 2, 1});
    series.completed = 10;
    std::vector<int> first, second;
    order(0, &first);
    EXPECT_EQ(order(0), (std::vector<int>{1, 0, 2}));
    EXPECT_EQ(first, (std::vector<int>{80, 40, 16})) << "eight rounds";
    EXPECT_EQ(order(1, &second), (std::vector<int>{1, 0, 2}));
    EXPECT_EQ(second, (std::vector<int>{84, 60, 26})) << "all ten rounds";
}

} // namespace
