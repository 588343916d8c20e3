// Auto pilot planning. A chain is one line per segment, each fitting the one before; a dynamic
// programme over the 45 slots of consecutive segments finds, for every start line, the cheapest
// chain to every line of the segment after a range, with byte tables to walk the chain back. At
// race start it gives one recommended closed lap per strategy; at every pick it scores the next
// eight segments so that a line leading into cheap chains weighs more.
#include "race/autopilot_plan.h"

#include "bike/bike.h"
#include "race/race_start.h"
#include "race/standings.h"
#include "race/timing.h"
#include "services/util/memory.h"
#include "services/util/message.h"
#include "world/timing_gates.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>

enum {
    COST_UNTESTED = 1000000,
    COST_TESTER_FAILING = 100000,
    TESTED_ENOUGH = 4, // tests above this make a line recommendable
};

static const float FIT_RADIAL = 2.5f; // ft
static const float FIT_ALONG = 2.0f;  // ft
static const float FIT_SLOWER = 15.0f; // ft/s

static float clamp01(float x)
{
    return x < 0 ? 0 : x > 1 ? 1 : x;
}

// The number of binary digits of x, not of set bits: 0 gives 0, 4 to 7 give 3. It grows by one
// each time x doubles.
static int bit_count(int x)
{
    int n = 0;
    for (unsigned u = (unsigned)x; u; u >>= 1)
        n++;
    return n;
}

// What a line adds to a chain, lower being better. The tester strategy ranks lines by how little
// they have been tried; the others take the mean segment time in ticks plus a penalty for
// failures, so a failure share is weighed directly against time lost.
int autopilot_line_cost(const AutopilotLine *line, int strategy)
{
    int t = line->tests, f = line->failures;
    if (strategy == STRATEGY_TESTER) {
        // A line is judged failing only after six attempts and with more than four failures per
        // test; until then a failure counts as four tries. With t = 3 and f = 1, tries is 7 and
        // the cost 1000 * (3 + 4) = 7000, while an untried line costs 0 and is the most
        // attractive.
        if (t + f < 6 || f <= 4 * t) {
            int tries = t + 4 * f;
            return tries == 0 ? 0 : 1000 * (bit_count(tries) + 4);
        }
        return COST_TESTER_FAILING;
    }
    // Strategy 2 accepts a single test, the others need five. Either way t is at least 1 below,
    // which keeps both divisions defined.
    int least = strategy == 2 ? 1 : TESTED_ENOUGH + 1;
    if (t < least)
        return COST_UNTESTED;
    float mean = (float)line->sum_segment_ticks / (float)t;
    float share = (float)f / (float)(t + f);
    float scale = strategy == 0 ? 1.0f : strategy == 1 ? 1.1428572f : 4.0f;
    // The penalty tops out at 640 ticks, reached at a failure share of 1 for strategy 0, 7/8 for
    // strategy 1 and 1/4 for strategy 2. With t = 6, f = 2 and a mean of 1200, strategy 0 gives
    // 160 + 1200 = 1360 and strategy 2 gives 640 + 1200 = 1840.
    return (int)(640.0f * clamp01(share * scale) + mean);
}

// The centre, in the horizontal plane, is where the perpendicular bisectors of ab and bc cross: t
// is the distance along the bisector of ab in units of its length. For points in a straight line
// den vanishes and the large default t puts the centre far to the side, so the arc is nearly
// straight.
void autopilot_circle_centre(float out[3], const LineSample *a, const LineSample *b,
                             const LineSample *c)
{
    float mx = (a->x + b->x) * 0.5f, mz = (a->z + b->z) * 0.5f;
    float dx = b->x - a->x, dz = b->z - a->z;
    float hx = (c->x - b->x) * 0.5f, hz = (c->z - b->z) * 0.5f;
    float den = -dx * hz + dz * hx;
    float t = 1000000.0f;
    if (fabsf(den) > 0.000001f)
        t = ((b->x + hx) * hx + (b->z + hz) * hz - (hx * mx + hz * mz)) / den;
    out[0] = mx + dz * t;
    out[1] = a->y;
    out[2] = mz - dx * t;
}

static float horizontal_distance(const float c[3], const LineSample *s)
{
    return hypotf(s->x - c[0], s->z - c[2]);
}

// Extends the circle through the last three samples of line and asks whether next starts on it and
// keeps to it. Only distances from the centre are compared, not the place along the circle. Speeds
// are taken as magnitudes because a negative one marks a sample in the air.
int autopilot_lines_fit(const AutopilotLine *line, const AutopilotLine *next)
{
    if (line->count < 3 || next->count < 2)
        return 0;
    const LineSample *end = line->samples + line->count - 1;
    float c[3];
    autopilot_circle_centre(c, end - 2, end - 1, end);
    float r = horizontal_distance(c, end);
    float v = fabsf(end->speed);
    const LineSample *s0 = next->samples, *s1 = next->samples + 1;
    float d0 = horizontal_distance(c, s0), d1 = horizontal_distance(c, s1);
    // Without the floor at 0 a tight circle would square a negative radius: r = 1 would give 2.25
    // and turn away starts closer than 1.5 ft to the centre.
    float inner = r - FIT_RADIAL > 0 ? r - FIT_RADIAL : 0;
    float outer = r + FIT_RADIAL;
    return v <= fabsf(s0->speed) + FIT_SLOWER && inner * inner <= d0 * d0 &&
           d0 * d0 <= outer * outer && fabsf(d1 - d0) <= FIT_ALONG;
}

// The slots of the table segment of segment index s; all empty when there is none.
static const AutopilotLine *segment_slots(int s)
{
    // Static storage is zeroed, so these slots have count 0 and fit nothing; callers need no null
    // check.
    static AutopilotLine none[LINES_PER_SEGMENT];
    const AutopilotLine *slots = lines_segment_slots(lines_table_segment(s));
    return slots ? slots : none;
}

// After step k, score[r][j] is the least cost of a chain from line r of segment first to line j of
// segment k + 1. It sums the lines of first to k and leaves out the cost of j itself. pred needs
// count - 1 tables, as the first step has no earlier choice to record.
void autopilot_score_chains(ChainPreds *pred, ChainScores *score, int first, int count,
                            int strategy)
{
    // The scratch tables are shared by all calls, so two calls must not overlap.
    static bool fit[LINES_PER_SEGMENT][LINES_PER_SEGMENT];
    static ChainScores next;
    int cost[LINES_PER_SEGMENT];
    for (int k = first; k < first + count; k++) {
        const AutopilotLine *a = segment_slots(k);
        const AutopilotLine *b = segment_slots(k + 1);
        for (int i = 0; i < LINES_PER_SEGMENT; i++) {
            cost[i] = autopilot_line_cost(&a[i], strategy);
            for (int j = 0; j < LINES_PER_SEGMENT; j++)
                fit[i][j] = autopilot_lines_fit(&a[i], &b[j]);
        }
        if (k == first) {
            for (int r = 0; r < LINES_PER_SEGMENT; r++)
                for (int j = 0; j < LINES_PER_SEGMENT; j++)
                    (*score)[r][j] = fit[r][j] ? cost[r] : CHAIN_IMPOSSIBLE;
            continue;
        }
        // Most slots are empty and fit nothing: each line j is reached only from its list.
        static int8_t from[LINES_PER_SEGMENT][LINES_PER_SEGMENT];
        int from_count[LINES_PER_SEGMENT];
        for (int j = 0; j < LINES_PER_SEGMENT; j++) {
            from_count[j] = 0;
            for (int i = 0; i < LINES_PER_SEGMENT; i++)
                if (fit[i][j])
                    from[j][from_count[j]++] = (int8_t)i;
        }
        // p[r][j] holds the line of segment k that precedes line j of segment k + 1 on the best
        // chain from r.
        ChainPreds &p = pred[k - first - 1];
        for (int r = 0; r < LINES_PER_SEGMENT; r++)
            for (int j = 0; j < LINES_PER_SEGMENT; j++) {
                // The sum is taken in 64 bits because the score may already be CHAIN_IMPOSSIBLE. A
                // total that does not get below that mark leaves the entry impossible with no
                // predecessor; on ties the lowest slot wins.
                long long best = CHAIN_IMPOSSIBLE;
                int arg = CHAIN_NO_LINE;
                for (int n = 0; n < from_count[j]; n++) {
                    int i = from[j][n];
                    long long total = (long long)cost[i] + (*score)[r][i];
                    if (total < best) {
                        best = total;
                        arg = i;
                    }
                }
                next[r][j] = (int32_t)best;
                p[r][j] = (uint8_t)arg;
            }
        // Copied only now, since each entry of a row in next is computed from the whole old row of
        // score.
        for (int r = 0; r < LINES_PER_SEGMENT; r++)
            for (int j = 0; j < LINES_PER_SEGMENT; j++)
                (*score)[r][j] = next[r][j];
    }
}

static int recommended(const AutopilotLine *line)
{
    return line->tests > TESTED_ENOUGH ? line->id : 0;
}

// Fills out[first + k] for k = steps - 1 down to 1 by walking back from line end of the segment
// after the range, on the chain that starts with line start.
static void walk_back(int32_t *out, const ChainPreds *pred, int first, int steps, int start,
                      int end)
{
    int current = end;
    // With steps = 3, pred[1] gives the line of segment first + 2 and pred[0] that of first + 1.
    // The line of first is start itself, which the caller writes. Once the chain breaks, the
    // remaining entries become 0.
    for (int k = steps - 1; k >= 1; k--) {
        if (current != CHAIN_NO_LINE)
            current = pred[k - 1][start][current];
        int segment = lines_table_segment(first + k);
        if (segment >= 0)
            out[segment] = current == CHAIN_NO_LINE ? 0 : recommended(&segment_slots(segment)[current]);
    }
}

// The start line whose chain to line end costs least (the first on ties).
static int cheapest_start(const ChainScores *score, int end)
{
    int best = 0;
    // A negative end compares the diagonal, where a chain ends on the slot it started from.
    for (int r = 1; r < LINES_PER_SEGMENT; r++)
        if ((*score)[r][end < 0 ? r : end] < (*score)[best][end < 0 ? best : end])
            best = r;
    return best;
}

void autopilot_best_chain(int32_t *out, int strategy)
{
    int first = first_lap_splits, normal = normal_lap_splits;
    for (int s = 0; s < first + normal; s++)
        out[s] = 0;
    if (!line_table || normal < 1)
        return;
    int tables = first > normal ? first : normal;
    ChainPreds *pred = (ChainPreds *)mem_alloc((size_t)tables * sizeof(ChainPreds));
    static ChainScores score;

    // The normal lap comes first because its start line is where the first lap has to end. Its
    // walk back must be done before the second scoring overwrites pred and score.
    autopilot_score_chains(pred, &score, first, normal, strategy);
    int lap_start = cheapest_start(&score, -1); // a closed lap: starts and ends on one line
    int normal_score = score[lap_start][lap_start];
    walk_back(out, pred, first, normal, lap_start, lap_start);
    out[first] = recommended(&segment_slots(first)[lap_start]);

    int first_score = 0;
    if (first > 0) {
        autopilot_score_chains(pred, &score, 0, first, strategy);
        int start = cheapest_start(&score, lap_start);
        first_score = score[start][lap_start];
        walk_back(out, pred, 0, first, start, lap_start);
        out[0] = recommended(&segment_slots(0)[start]);
    }
    if (debug_level) {
        kova_log("First lap: %f\n", first_score * PHYSICS_TICK);
        kova_log("Normal lap: %f\n", normal_score * PHYSICS_TICK);
    }
    free(pred);
}

void autopilot_plan(void)
{
    int segments = first_lap_splits + normal_lap_splits;
    // Each strategy's row is segments long, while autopilot_pick_weights steps through the rows by
    // line_table_segments, so the two must agree.
    if (segments <= 0 || !best_chains || line_table_segments != segments)
        return;
    for (int t = 0; t < LINE_CHAINS_PER_SEGMENT; t++)
        autopilot_best_chain(best_chains + t * segments, t);
}

// Only the leader can have a lead: it is the gap in ticks at the last gate the second rider has
// passed, where both times are known. Otherwise it stays 0.
int autopilot_strategy(const Bike *bike)
{
    const Personality &p = personalities[bike->personality];
    int lead = 0;
    if (standings_count >= 2 && standings[0].slot == bike->slot) {
        const Bike *second = rider_bikes[standings[1].slot];
        int gate = standings[1].gates_passed - 1;
        int theirs = second ? timing_gate_tick(second, gate) : -1;
        int ours = timing_gate_tick(bike, gate);
        if (theirs > 0 && ours > 0 && theirs > ours)
            lead = theirs - ours;
    }
    return lead * PHYSICS_TICK <= p.lead_threshold ? p.strategy_close : p.strategy_leading;
}

void autopilot_pick_weights(float weights[LINES_PER_SEGMENT], int segment, int strategy)
{
    static ChainPreds pred[PLAN_SEGMENTS - 1];
    static ChainScores score;
    autopilot_score_chains(pred, &score, segment, PLAN_SEGMENTS, strategy);
    float best[LINES_PER_SEGMENT];
    float least = (float)CHAIN_IMPOSSIBLE;
    for (int i = 0; i < LINES_PER_SEGMENT; i++) {
        int a = CHAIN_IMPOSSIBLE;
        for (int j = 0; j < LINES_PER_SEGMENT; j++)
            if (score[i][j] < a)
                a = score[i][j];
        best[i] = (float)a;
        if (best[i] < least)
            least = best[i];
    }
    // The cheapest line weighs 1 and the others in proportion: best costs of 8000 and 10000 give 1
    // and 0.8. A cost of 0, possible for untried lines under the tester strategy, also weighs 1
    // and avoids a division by zero.
    for (int i = 0; i < LINES_PER_SEGMENT; i++)
        weights[i] = best[i] > 0 ? least / best[i] : 1.0f;

    const AutopilotLine *slots = segment_slots(segment);
    if (strategy < LINE_CHAINS_PER_SEGMENT && best_chains) {
        // The recommended line's pull grows from nothing at 40 s to full at 60 s. At 50 s a weight
        // of 0.6 becomes 0.8.
        float blend = clamp01((float)((current_tick * PHYSICS_TICK - 40) * 0.05));
        int id = best_chains[strategy * line_table_segments + segment];
        for (int i = 0; i < LINES_PER_SEGMENT; i++)
            if (id != 0 && slots[i].id == id)
                weights[i] += (1 - weights[i]) * blend;
    }
    // On the opening segment the weights are squeezed into 0.8 to 1, so how near a line starts to
    // the bike counts for more in the pick than its chain cost.
    if (segment == 0)
        for (int i = 0; i < LINES_PER_SEGMENT; i++)
            weights[i] = weights[i] * 0.2f + 0.8f;
}
