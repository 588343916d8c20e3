// Auto pilot planning: what each line costs under a strategy, which lines of consecutive segments
// fit together, the cheapest chains of lines through the segments and the weights a robot picks by.
#pragma once

#include "race/lines.h"

#include <stdint.h>

struct Bike;

enum {
    CHAIN_IMPOSSIBLE = 100000000, // a chain score no chain reaches
    CHAIN_NO_LINE = LINES_PER_SEGMENT, // a predecessor that does not exist
    PLAN_SEGMENTS = 8,                 // segments ahead the pick weights look
    STRATEGY_TESTER = 3,
};

// score[r][j]: the cheapest chain from line r of a range's first segment to line j of the segment
// after the range. pred[r][j]: the line before line j of the next segment on that chain.
typedef int32_t ChainScores[LINES_PER_SEGMENT][LINES_PER_SEGMENT];
typedef uint8_t ChainPreds[LINES_PER_SEGMENT][LINES_PER_SEGMENT];

// Ticks a line costs under strategy 0..3 from its scored history.
int autopilot_line_cost(const AutopilotLine *line, int strategy);
// Centre of the circle through a, b, c in the x-z plane, at a's height; far off for collinear points.
void autopilot_circle_centre(float out[3], const LineSample *a, const LineSample *b,
                             const LineSample *c);
// 1 when line next may follow line line: it starts on line's end curve at a speed that suits.
int autopilot_lines_fit(const AutopilotLine *line, const AutopilotLine *next);
// The chains over segment indexes first .. first + count - 1 (mapped onto the table, so a range
// wraps round the normal lap); pred holds count - 1 tables, for first + 1 onwards.
void autopilot_score_chains(ChainPreds *pred, ChainScores *score, int first, int count,
                            int strategy);
// One strategy's recommended line id for each table segment (0: none) into out.
void autopilot_best_chain(int32_t *out, int strategy);
// Race start, after the lines are read and thinned: the best chains of strategies 0, 1 and 2.
void autopilot_plan(void);

// The strategy the bike's personality rides now, by its lead over the runner-up.
int autopilot_strategy(const Bike *bike);
// Weights (0..1) of table segment segment's slots for a pick under strategy.
void autopilot_pick_weights(float weights[LINES_PER_SEGMENT], int segment, int strategy);
