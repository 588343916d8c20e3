// Auto pilot lines: the table of learnt lines of the loaded track, learning from the riders who
// are not robots, scoring the lines the robots follow, and the line files.
//
// A run over a segment is only offered once the segment after it is complete too, so that a
// line is kept with the time it gives over two segments: a fast line into a corner that ruins
// the next one is worth less. Runs spoilt by a mishap are never offered; a replayed run that
// matches a stored one sample for sample is a duplicate.
#include "race/lines.h"

#include "bike/bike_controls.h"
#include "platform/kova.h"
#include "race/autopilot_drive.h"
#include "race/race_start.h"
#include "race/timing.h"
#include "services/files/file_layer.h"
#include "services/files/file_save.h"
#include "services/util/memory.h"
#include "services/util/message.h"
#include "services/util/render_params.h"
#include "services/util/sim_constants.h"
#include "world/timing_gates.h"
#include "world/track_loader.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Samples of a bike go into two recordings chosen by the parity of the segment index, so the
// segment being ridden and the one before it are held side by side. lines_submit turns the older
// recording into a line in one of the segment's slots, either a free one or the one
// lines_choose_victim gives up, and then clears it for the next segment. Bikes refer to lines by
// id in followed_lines; lines_score adds times to such a line and a mishap adds a failure, and
// both feed lines_estimate_time, which decides what is replaced or thinned. A slot owns its
// samples, so it is emptied through lines_empty_slot. The files hold the same figures as text, but
// not the ids, which are given anew on reading.
enum {
    UNTESTED_FAILURE_TICKS = 640, // 5 s: what a failure is expected to cost
    VICTIM_PROTECT_BELOW = 23,    // lines doing better than they fail are kept while fewer
    NORMALISE_PASSES = 17,
};

static const float DUPLICATE_SPEED = 0.0625f;        // ft/s
// Distances are compared squared, which spares a root: 1/256 ft² is 1/16 ft, and the 4 and 16 ft²
// below are 2 ft and 4 ft.
static const float DUPLICATE_DISTANCE2 = 0.00390625f; // ft²
static const float SAME_START_DISTANCE2 = 4.0f;      // ft²
static const float STRAY_DISTANCE2 = 16.0f;          // ft²
static const float STRAY_SPEED_SHARE = 0.9375f;
static const double MISHAP_AFTER_GATE = 1.0; // s

// Drops the samples pointer without freeing it, so a slot that owns samples must go through
// lines_empty_slot. last_pick_tick is left as it was.
static void set_empty(AutopilotLine *line)
{
    line->samples = nullptr;
    line->count = 0;
    line->segment_ticks = line->two_segment_ticks = LINE_TICKS_NONE;
    line->tests = 0;
    line->best_segment_ticks = line->best_two_segment_ticks = LINE_TICKS_NONE;
    line->sum_segment_ticks = line->sum_two_segment_ticks = 0;
    line->failures = 0;
    line->id = 0;
}

void lines_empty_slot(AutopilotLine *line)
{
    free(line->samples);
    set_empty(line);
}

void lines_table_empty(void)
{
    if (line_table)
        for (int i = 0; i < line_table_segments * LINES_PER_SEGMENT; i++)
            lines_empty_slot(&line_table[i]);
}

// Maps a running segment index onto the table; segments past the first lap fold back onto one
// normal lap. With 5 first lap splits and 4 normal ones, s = 11 gives 5 + 6 % 4 = 7. The result is
// -1 without a table, for a negative index or when there is no normal lap to fold onto.
int lines_table_segment(int s)
{
    if (s >= first_lap_splits) {
        if (normal_lap_splits <= 0)
            return -1;
        s = first_lap_splits + (s - first_lap_splits) % normal_lap_splits;
    }
    return line_table && s >= 0 && s < line_table_segments ? s : -1;
}

AutopilotLine *lines_segment_slots(int t)
{
    if (!line_table || t < 0 || t >= line_table_segments)
        return nullptr;
    return line_table + (size_t)t * LINES_PER_SEGMENT;
}

// Five fourths of a time, in 64 bits: a file may hold any tick count.
static int64_t five_fourths(int32_t ticks)
{
    return (int64_t)ticks * 5 / 4;
}

// Expected two segment time in ticks, lower being better. An untested line of 1000 ticks counts as
// 1250, or 1890 once it has failed. A tested one counts as its mean plus its failure share: 3
// tests summing to 3000 and 1 failure give 1000 + 640 * 1 / 4 = 1160. The sum is made in 64 bits
// and capped, since file figures can be huge.
int lines_estimate_time(const AutopilotLine *line)
{
    int64_t e;
    if (line->tests < 1) {
        e = five_fourths(line->two_segment_ticks) +
            (line->failures > 0 ? UNTESTED_FAILURE_TICKS : 0);
    } else {
        int64_t tries = (int64_t)line->tests + line->failures;
        int64_t share = tries > 0 ? (int64_t)UNTESTED_FAILURE_TICKS * line->failures / tries : 0;
        e = share + line->sum_two_segment_ticks / line->tests;
    }
    return e > INT32_MAX ? INT32_MAX : (int)e;
}

static float distance2(const LineSample &a, const LineSample &b)
{
    float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Picks the filled slot with the highest estimate; on equal estimates the lower index stays.
// Returns -1 when every slot is empty or protected, so callers must test for it.
int lines_choose_victim(const AutopilotLine *slots)
{
    int protected_count = 0;
    for (int i = 0; i < LINES_PER_SEGMENT; i++)
        protected_count += slots[i].failures < slots[i].tests;
    int victim = -1;
    int64_t worst = 0;
    for (int i = 0; i < LINES_PER_SEGMENT; i++) {
        const AutopilotLine &line = slots[i];
        if (line.count == 0)
            continue;
        // While good lines are scarce they cannot be given up, however slow they are. An untested
        // line has no tests to exceed its failures, so it is not protected.
        if (protected_count < VICTIM_PROTECT_BELOW && line.failures < line.tests)
            continue;
        int64_t e = lines_estimate_time(&line);
        bool shared_start = false;
        for (int j = 0; j < LINES_PER_SEGMENT && line.samples && !shared_start; j++)
            shared_start = j != i && slots[j].count > 0 && slots[j].samples &&
                           distance2(line.samples[0], slots[j].samples[0]) < SAME_START_DISTANCE2;
        // An estimate of 1200 drops to 900 here, so such a line outlasts one of 1000 that shares
        // its start.
        if (!shared_start)
            e = e * 3 / 4; // a line that starts where no other does is kept longer
        if (victim < 0 || e > worst) {
            victim = i;
            worst = e;
        }
    }
    return victim;
}

// 1 when c and d lie on different sides of the endless line through a and b, seen from above: y is
// ignored. With a (0,0), b (4,0), c (1,1) and d (2,-1) as x,z the sides are 4 and -4. This says
// nothing about where along a-b the crossing lies, so a true crossing of two pieces needs the test
// both ways round. A point exactly on the line counts with the positive side.
int lines_straddle(const float a[3], const float b[3], const float c[3], const float d[3])
{
    float ex = b[0] - a[0], ez = a[2] - b[2];
    float side_c = (c[2] - b[2]) * ex + (c[0] - b[0]) * ez;
    float side_d = (d[2] - a[2]) * ex + (d[0] - a[0]) * ez;
    return (side_c < 0) != (side_d < 0);
}

// Learning.

void lines_take_sample(Bike *bike)
{
    dBodyID frame = bike->bodies[BODY_FRAME];
    const dReal *p = dBodyGetPosition(frame);
    const dReal *v = dBodyGetLinearVel(frame);
    LineSample sample;
    sample.x = (float)p[0];
    sample.y = (float)p[1];
    sample.z = (float)p[2];
    sample.speed = (float)sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // The sign of the speed carries the airborne flag, so readers that want the speed itself must
    // take its absolute value.
    if (!(bike->front_contact.depth > 0) && !(bike->rear_contact.depth > 0))
        sample.speed = -sample.speed; // in the air
    sample.lean = bike_body_lean(frame);
    // The lowest bit of the segment index picks the buffer, so the previous segment's run stays
    // untouched while this one is recorded.
    int s = timing_segment_index(bike->gates_passed);
    kova_grow_array_append(&bike->line_recording[s & 1], &sample); // a failed growth drops it
}

void lines_empty_recordings(Bike *bike)
{
    bike->line_recording[0].count = bike->line_recording[1].count = 0;
}

static int splits(int k)
{
    int entry = timing_entry(k);
    return entry >= 0 && entry < GATE_NO_SPLIT;
}

// The three latest splitting indexes up to g, which splits: a[2] = g; -1 for one before the
// first, which stands for the race clock's start.
static void latest_splits(int g, int a[3])
{
    a[2] = g;
    a[1] = a[0] = -1;
    int found = 1;
    for (int k = g - 1; k >= 0 && found < 3; k--)
        if (splits(k))
            a[2 - found++] = k;
}

// Checks both ends and every gate between them, including those that do not split; a from of -1
// starts at gate 0.
static int has_ticks(const Bike *bike, int from, int to)
{
    for (int k = from < 0 ? 0 : from; k <= to; k++)
        if (timing_gate_tick(bike, k) < 0)
            return 0;
    return 1;
}

static int tick_at(const Bike *bike, int k)
{
    return k < 0 ? 0 : timing_gate_tick(bike, k);
}

static double seconds(int64_t ticks)
{
    return (double)ticks * PHYSICS_TICK;
}

// Lean is not compared. Speeds are compared with their sign, so a sample in the air does not match
// one on the ground at riding speed.
static int is_duplicate(const AutopilotLine *slots, const LineSample *samples, int count)
{
    for (int i = 0; i < LINES_PER_SEGMENT; i++) {
        const AutopilotLine &line = slots[i];
        if (line.count != count || !line.samples)
            continue;
        int same = 1;
        for (int k = 0; k < count && same; k++)
            same = fabsf(line.samples[k].speed - samples[k].speed) <= DUPLICATE_SPEED &&
                   distance2(line.samples[k], samples[k]) <= DUPLICATE_DISTANCE2;
        if (same)
            return 1;
    }
    return 0;
}

// The run over the segment before the one just completed at g, offered to its table segment.
static void offer_run(Bike *bike, int g, int completed)
{
    // The first completed segment has none before it to offer.
    if (completed < 1 || !line_table)
        return;
    int a[3];
    latest_splits(g, a);
    if (!has_ticks(bike, a[0], a[2]))
        return;
    // t1 to t2 is the offered segment and t2 to t3 the one after it: ticks 1000, 1600 and 2300
    // give a segment time of 600 and a two segment time of 1300.
    int t1 = tick_at(bike, a[0]), t2 = tick_at(bike, a[1]), t3 = tick_at(bike, a[2]);
    int l = completed - 1;
    int t = lines_table_segment(l);
    AutopilotLine *slots = lines_segment_slots(t);
    if (!slots)
        return;
    const GrowArray &recording = bike->line_recording[l & 1];
    // A run longer than the reader takes would stop every later line of the file from loading.
    if (recording.count <= 0 || recording.count > LINE_SAMPLES_MAX ||
        bike->recording_canceled & (1 << (l & 1))) {
        if (debug_level)
            kova_log("auto pilot: %d canceled\n", t);
        return;
    }
    const LineSample *samples = (const LineSample *)recording.items;
    int count = recording.count;
    if (is_duplicate(slots, samples, count)) {
        if (debug_level)
            kova_log("auto pilot: %d rejected (duplicate)\n", t);
        return;
    }
    int target = -1;
    for (int i = 0; i < LINES_PER_SEGMENT && target < 0; i++)
        if (slots[i].count == 0)
            target = i;
    // Only a full segment has to give up a line.
    if (target < 0)
        target = lines_choose_victim(slots);
    int segment_ticks = t2 - t1, two_segment_ticks = t3 - t1;
    AutopilotLine *line = target >= 0 ? &slots[target] : nullptr;
    // The new run is weighed as it would be once stored, untested and with five fourths of its
    // time: 1300 ticks count as 1625, so a line estimated at 1624 stays and one at 1625 makes way.
    if (!line || lines_estimate_time(line) < five_fourths(two_segment_ticks)) {
        if (debug_level)
            kova_log("auto pilot: %d rejected (too slow)\n", t);
        return;
    }
    if (debug_level) {
        int tests = line->tests;
        kova_log("auto pilot: evicting %d (times: %.2f %.2f tested (%d %d): %.2f %.2f repl: %f %f)\n",
                 t, seconds(line->segment_ticks), seconds(line->two_segment_ticks), tests,
                 line->failures, tests > 0 ? seconds(line->sum_segment_ticks) / tests : 0.0,
                 tests > 0 ? seconds(line->sum_two_segment_ticks) / tests : 0.0,
                 seconds(segment_ticks), seconds(two_segment_ticks));
    }
    // The recording's buffer is used again for a later segment, so the line needs samples of its
    // own.
    LineSample *copy = (LineSample *)mem_alloc((size_t)count * sizeof(LineSample));
    memcpy(copy, samples, (size_t)count * sizeof(LineSample));
    int32_t last_pick = line->last_pick_tick;
    lines_empty_slot(line);
    line->samples = copy;
    line->count = count;
    line->segment_ticks = segment_ticks;
    line->two_segment_ticks = two_segment_ticks;
    line->last_pick_tick = last_pick;
    // A fresh id keeps bikes that still follow the replaced line from scoring or charging this
    // one.
    line->id = ++line_id_counter;
}

// Call once per completed segment, with the gate that ended it. With segment 4 completed, segment
// 3 is offered from buffer 1, which is then cleared for segment 5, while buffer 0 keeps segment 4
// until the next call. Clearing before the offer would lose the run.
void lines_submit(Bike *bike, int gate)
{
    int completed = timing_segment_index(gate);
    offer_run(bike, gate, completed);
    // The recording just offered takes the segment that starts now.
    int parity = (completed + 1) & 1;
    bike->line_recording[parity].count = 0;
    bike->recording_canceled &= ~(1 << parity);
}

// Scoring and failures of the lines robots follow.

static int &followed(Bike *bike, int s)
{
    // Wraps the index into the four entries, negative ones too: s = 5 gives 1 and s = -1 gives 3.
    // The reference lets callers clear the entry.
    return bike->followed_lines[((s % 4) + 4) % 4];
}

// Looks the line up by id and not by slot, because the slot may hold another line by now. Null
// when nothing is followed or the line is gone.
static AutopilotLine *followed_line(Bike *bike, int s)
{
    int id = followed(bike, s);
    AutopilotLine *slots = lines_segment_slots(lines_table_segment(s));
    if (id == 0 || !slots)
        return nullptr;
    for (int i = 0; i < LINES_PER_SEGMENT; i++)
        if (slots[i].id == id)
            return &slots[i];
    return nullptr; // given up since it was picked
}

static void charge(Bike *bike, int s)
{
    AutopilotLine *line = followed_line(bike, s);
    if (line)
        line->failures++;
    // Cleared even when the line is gone, so a second charge for the same segment counts nothing.
    followed(bike, s) = 0;
}

static void forget_followed(Bike *bike)
{
    memset(bike->followed_lines, 0, sizeof bike->followed_lines);
}

// Charges the line being ridden and, within a second of the last gate, also the line that led to
// it: a gate at tick 5000 and a mishap at 5100 are about 0.8 s apart, so both pay. If both indexes
// name the same segment, the first charge has cleared the entry and the second does nothing.
void lines_charge_mishap(Bike *bike)
{
    charge(bike, timing_segment_index(bike->gates_passed));
    int last = bike->gates_passed - 1;
    int tick = last >= 0 ? timing_gate_tick(bike, last) : -1;
    if (tick >= 0 && seconds(current_tick - tick) < MISHAP_AFTER_GATE)
        charge(bike, timing_segment_index(last));
    // The remaining picks are dropped, so later gates do not score lines the bike was thrown off.
    forget_followed(bike);
}

// Indexes beyond either end give the end point; null only for an empty path.
static const LineSample *path_point(const Bike *bike, int i)
{
    if (bike->path.count <= 0)
        return nullptr;
    i = i < 0 ? 0 : i >= bike->path.count ? bike->path.count - 1 : i;
    return &((const LineSample *)bike->path.items)[i];
}

// Off the planned path: too far from it, or much faster than it was ridden.
static int strayed(const Bike *bike)
{
    int p = (int)autopilot_path_progress(bike);
    const LineSample *q0 = path_point(bike, p - 1), *q1 = path_point(bike, p);
    // Without a path there is nothing to be near, which counts as strayed.
    if (!q0 || !q1)
        return 1;
    dBodyID frame = bike->bodies[BODY_FRAME];
    const dReal *f = dBodyGetPosition(frame);
    const dReal *v = dBodyGetLinearVel(frame);
    double d[3] = {q1->x - q0->x, q1->y - q0->y, q1->z - q0->z};
    double r[3] = {f[0] - q0->x, f[1] - q0->y, f[2] - q0->z};
    double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    // At the start of the path both points are the same one, so dd is 0 and the distance is taken
    // to that point.
    double along = dd > 0 ? (r[0] * d[0] + r[1] * d[1] + r[2] * d[2]) / dd : 0;
    double off2 = 0;
    for (int k = 0; k < 3; k++)
        off2 += (r[k] - along * d[k]) * (r[k] - along * d[k]);
    if (off2 > STRAY_DISTANCE2)
        return 1;
    double speed = sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Both neighbouring points must be slower: a bike at 80 ft/s has strayed when each was ridden
    // below 75. The absolute value undoes the airborne sign.
    return fabsf(q0->speed) < STRAY_SPEED_SHARE * speed &&
           fabsf(q1->speed) < STRAY_SPEED_SHARE * speed;
}

// Judges the ride at a gate. Straying charges the segment just completed, a missed gate charges
// the segment it belongs to, and otherwise the line of the segment before gets its times, as only
// now is its two segment time known.
void lines_score(Bike *bike, int gate)
{
    int completed = timing_segment_index(gate);
    if (completed <= 0 || !line_table)
        return;
    if (strayed(bike)) {
        charge(bike, completed);
        forget_followed(bike);
        return;
    }
    int a[3];
    latest_splits(gate, a);
    // Looks for missed gates in the earlier segment only, after its starting split up to and
    // including its ending one.
    for (int k = a[0] + 1; k <= a[1]; k++)
        if (k >= 0 && timing_gate_tick(bike, k) < 0) {
            charge(bike, timing_segment_index(k));
            forget_followed(bike);
            return;
        }
    // A tick missing elsewhere leaves the times unknown, so the line is neither scored nor
    // charged.
    if (!has_ticks(bike, a[0], a[2]))
        return;
    int t1 = tick_at(bike, a[0]), t2 = tick_at(bike, a[1]), t3 = tick_at(bike, a[2]);
    AutopilotLine *line = followed_line(bike, completed - 1);
    if (!line)
        return;
    // Tests and both sums must grow together, since the mean is sum over tests.
    line->tests++;
    if (t2 - t1 < line->best_segment_ticks)
        line->best_segment_ticks = t2 - t1;
    if (t3 - t1 < line->best_two_segment_ticks)
        line->best_two_segment_ticks = t3 - t1;
    line->sum_segment_ticks += t2 - t1;
    line->sum_two_segment_ticks += t3 - t1;
}

// Thinning.

static void sample_point(const LineSample &s, float out[3])
{
    out[0] = s.x;
    out[1] = s.y;
    out[2] = s.z;
}

static int polylines_cross(const AutopilotLine &a, const AutopilotLine &b)
{
    for (int i = 0; i + 1 < a.count; i++) {
        float p[3], q[3];
        sample_point(a.samples[i], p);
        sample_point(a.samples[i + 1], q);
        for (int j = 0; j + 1 < b.count; j++) {
            float r[3], s[3];
            sample_point(b.samples[j], r);
            sample_point(b.samples[j + 1], s);
            // Each piece must straddle the other's line; one test alone would also accept pieces
            // that pass well clear of each other.
            if (lines_straddle(p, q, r, s) && lines_straddle(r, s, p, q))
                return 1;
        }
    }
    return 0;
}

// 1 when line a, later in the segment than b, is the faster of the two.
static int faster(const AutopilotLine &a, const AutopilotLine &b)
{
    // Both have been ridden by robots, so their means decide; below, a tested line beats an
    // untested one, and two untested ones compare their learnt times.
    if (a.tests > 0 && b.tests > 0)
        return a.sum_two_segment_ticks / a.tests < b.sum_two_segment_ticks / b.tests;
    if (a.tests > 0 || b.tests > 0)
        return a.tests > 0;
    return a.two_segment_ticks < b.two_segment_ticks;
}

static int can_cross(const AutopilotLine &line)
{
    return line.count >= 2 && line.samples;
}

// The line crossing the most others, the faster on equal counts; -1 when none crosses.
static int crossing_victim(const AutopilotLine *slots, const uint8_t cross[][LINES_PER_SEGMENT])
{
    int victim = -1, most = 0;
    for (int i = 0; i < LINES_PER_SEGMENT; i++) {
        if (!can_cross(slots[i]))
            continue;
        int n = 0;
        // The slots are looked at again because the cross table is not updated when one is
        // emptied.
        for (int j = 0; j < LINES_PER_SEGMENT; j++)
            n += j != i && can_cross(slots[j]) && cross[i][j];
        // As most starts at 0, a tie with n above 0 can only occur once victim is set, so
        // slots[victim] is a valid slot.
        if (n > 0 && (n > most || (n == most && faster(slots[i], slots[victim])))) {
            victim = i;
            most = n;
        }
    }
    return victim;
}

// Empties slots until at most most lines are left, or until none can be given up. The shared
// static table means it must not run on two threads at once.
static void thin_segment(AutopilotLine *slots, int most)
{
    int n = 0;
    for (int i = 0; i < LINES_PER_SEGMENT; i++)
        n += slots[i].count > 0;
    if (n <= most)
        return;
    // Emptying a slot never makes two others cross, so the pairs are found once.
    static uint8_t cross[LINES_PER_SEGMENT][LINES_PER_SEGMENT];
    for (int i = 0; i < LINES_PER_SEGMENT; i++) {
        cross[i][i] = 0;
        for (int j = i + 1; j < LINES_PER_SEGMENT; j++)
            cross[i][j] = cross[j][i] =
                can_cross(slots[i]) && can_cross(slots[j]) && polylines_cross(slots[i], slots[j]);
    }
    // Each round can take two lines, one for crossing and one for its estimate, so a segment with
    // one line too many can end one below the limit.
    while (n > most) {
        int emptied = 0;
        int victim = crossing_victim(slots, cross);
        if (victim >= 0) {
            lines_empty_slot(&slots[victim]);
            emptied++;
        }
        // Chosen after the first slot is emptied, so the counts of good lines and shared starts
        // are up to date.
        victim = lines_choose_victim(slots);
        if (victim >= 0) {
            lines_empty_slot(&slots[victim]);
            emptied++;
        }
        // No line crosses another and the rest are protected: stopping here avoids an endless
        // loop, and the segment stays above the limit.
        if (emptied == 0)
            return;
        n -= emptied;
    }
}

void lines_thin(int most)
{
    for (int t = 0; t < line_table_segments; t++)
        thin_segment(lines_segment_slots(t), most);
}

// The line files.

static int clamp_stat(int v, int high)
{
    return v < 0 ? 0 : v > high ? high : v;
}

// Huge statistics are halved, keeping the means, so the sums cannot overflow as tests go on.
static void normalise(AutopilotLine *line)
{
    for (int pass = 0; pass < NORMALISE_PASSES &&
                       (line->sum_two_segment_ticks > LINE_STATS_MAX ||
                        line->tests > LINE_TESTS_MAX || line->failures > LINE_TESTS_MAX);
         pass++) {
        int half = line->tests / 2;
        if (half != 0) {
            // Dividing first keeps the product within 32 bits at the cost of a remainder: 5 tests
            // summing to 5003 become 2 tests summing to 2000. With 0 or 1 tests half is 0 and this
            // is skipped, which also avoids dividing by zero; the clamps below then bound the
            // sums.
            line->sum_segment_ticks = line->sum_segment_ticks / line->tests * half;
            line->sum_two_segment_ticks = line->sum_two_segment_ticks / line->tests * half;
            line->tests = half;
        }
        line->failures /= 2;
    }
    line->sum_segment_ticks = clamp_stat(line->sum_segment_ticks, LINE_STATS_MAX);
    line->sum_two_segment_ticks = clamp_stat(line->sum_two_segment_ticks, LINE_STATS_MAX);
    line->tests = clamp_stat(line->tests, LINE_TESTS_MAX);
    line->failures = clamp_stat(line->failures, LINE_TESTS_MAX);
}

static int read_sample(Stream *in, LineSample *s)
{
    return file_scanf(in, " [ %f %f %f ] %f %f ", &s->x, &s->y, &s->z, &s->speed, &s->lean) == 5;
}

// Reads one line: the sample count, eight figures, then the samples. Returns 0 on malformed or
// short input. With a null line the text is still read and checked, then dropped, which keeps the
// stream in step.
int lines_read(Stream *in, AutopilotLine *line)
{
    int32_t v[9];
    if (file_scanf(in, " %d %d %d %d %d %d %d %d %d ", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                   &v[6], &v[7], &v[8]) != 9)
        return 0;
    int count = v[0];
    if (count < 0 || count > LINE_SAMPLES_MAX)
        return 0; // a count no run has, refused before anything is allocated
    if (!line) {
        LineSample dropped;
        for (int k = 0; k < count; k++)
            if (!read_sample(in, &dropped))
                return 0;
        return 1;
    }
    // The slot is emptied before the samples are read and filled only when all are in, so a
    // failure leaves it empty rather than half filled.
    lines_empty_slot(line);
    LineSample *samples =
        count > 0 ? (LineSample *)mem_alloc((size_t)count * sizeof(LineSample)) : nullptr;
    for (int k = 0; k < count; k++)
        if (!read_sample(in, &samples[k])) {
            free(samples);
            return 0;
        }
    line->samples = samples;
    line->count = count;
    // The order must match the figures lines_write puts after the count; negative values become 0.
    int32_t *fields[8] = {&line->segment_ticks, &line->two_segment_ticks, &line->tests,
                          &line->best_segment_ticks, &line->best_two_segment_ticks,
                          &line->sum_segment_ticks, &line->sum_two_segment_ticks, &line->failures};
    for (int k = 0; k < 8; k++)
        *fields[k] = v[k + 1] < 0 ? 0 : v[k + 1];
    line->id = ++line_id_counter;
    normalise(line);
    return 1;
}

// Loads nothing unless the file's segment count fits both the track's splits and the table. An
// error further on ends the reading but keeps the lines already loaded.
void lines_read_file(Stream *in)
{
    int segments = 0;
    if (!line_table || file_scanf(in, "ct03 %d ", &segments) != 1 ||
        segments != first_lap_splits + normal_lap_splits || segments != line_table_segments)
        return;
    for (int t = 0; t < segments; t++) {
        int n = 0;
        if (file_scanf(in, " %d ", &n) != 1)
            return;
        if (debug_level)
            kova_log("%d: %d\n", t, n);
        AutopilotLine *slots = lines_segment_slots(t);
        // Lines beyond the slots are read into nothing, so that the next segment's count is found
        // where it should be.
        for (int k = 0; k < n; k++)
            if (!lines_read(in, k < LINES_PER_SEGMENT ? &slots[k] : nullptr))
                return;
    }
}

// Writes what lines_read_file reads and returns 0 from the first failed write on. Empty slots are
// left out, so a line may come back in a different slot.
int lines_write(Stream *out)
{
    int ok = file_printf(out, "ct03 %d\n", line_table_segments) >= 0;
    for (int t = 0; t < line_table_segments && ok; t++) {
        const AutopilotLine *slots = lines_segment_slots(t);
        int n = 0;
        // The reader relies on this count, so it must use the same test for a filled slot as the
        // loop below.
        for (int i = 0; i < LINES_PER_SEGMENT; i++)
            n += slots[i].count > 0;
        ok = file_printf(out, "%d\n", n) >= 0;
        for (int i = 0; i < LINES_PER_SEGMENT && ok; i++) {
            const AutopilotLine &l = slots[i];
            if (l.count <= 0)
                continue;
            ok = file_printf(out, "%d %d %d %d %d %d %d %d %d\n", l.count, l.segment_ticks,
                             l.two_segment_ticks, l.tests, l.best_segment_ticks,
                             l.best_two_segment_ticks, l.sum_segment_ticks,
                             l.sum_two_segment_ticks, l.failures) >= 0;
            for (int k = 0; k < l.count && ok; k++) {
                const LineSample &s = l.samples[k];
                ok = file_printf(out, "[%f %f %f] %f %f\n", (double)s.x, (double)s.y,
                                 (double)s.z, (double)s.speed, (double)s.lean) >= 0;
            }
        }
    }
    return ok;
}

// Does nothing while learning is off or without a table or track, so an existing file is left
// alone.
void lines_save(const char *name)
{
    if (!learn_lines || !line_table || !track_dir)
        return;
    char *path = track_path(name);
    Stream *out = file_save_open(path, "wb");
    // The outcome of the writing is passed on to the close, so a failed write is known there.
    if (out)
        file_save_close(out, lines_write(out));
    free(path);
}
