// Any bytes as a line file of a track with three segments: what is read keeps its counts and
// statistics in range, estimates never divide by zero, thinning copes, and the table written out
// reads back to the same lines.
#include "fuzz/fuzz_stream.h"
#include "race/lines.h"
#include "services/files/file_layer.h"
#include "world/timing_gates.h"

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

namespace {

const int SEGMENTS = 3;

void check_table(void)
{
    for (int i = 0; i < SEGMENTS * LINES_PER_SEGMENT; i++) {
        const AutopilotLine &l = line_table[i];
        if (l.count < 0 || l.count > LINE_SAMPLES_MAX || (l.count > 0) != (l.samples != nullptr))
            abort();
        if (l.count == 0)
            continue;
        if (l.tests < 0 || l.tests > LINE_TESTS_MAX || l.failures < 0 ||
            l.failures > LINE_TESTS_MAX || l.sum_segment_ticks < 0 ||
            l.sum_segment_ticks > LINE_STATS_MAX || l.sum_two_segment_ticks < 0 ||
            l.sum_two_segment_ticks > LINE_STATS_MAX || l.segment_ticks < 0 ||
            l.two_segment_ticks < 0 || l.best_segment_ticks < 0 ||
            l.best_two_segment_ticks < 0 || l.id <= 0)
            abort();
        (void)lines_estimate_time(&l);
    }
}

bool all_finite(void)
{
    for (int i = 0; i < SEGMENTS * LINES_PER_SEGMENT; i++)
        for (int k = 0; k < line_table[i].count; k++) {
            const LineSample &s = line_table[i].samples[k];
            for (float v : {s.x, s.y, s.z, s.speed, s.lean})
                if (!isfinite(v))
                    return false;
        }
    return true;
}

std::vector<AutopilotLine> copy_table(void)
{
    std::vector<AutopilotLine> lines;
    for (int i = 0; i < SEGMENTS * LINES_PER_SEGMENT; i++)
        if (line_table[i].count > 0)
            lines.push_back(line_table[i]);
    return lines;
}

bool same_line(const AutopilotLine &a, const AutopilotLine &b)
{
    if (a.count != b.count || a.segment_ticks != b.segment_ticks ||
        a.two_segment_ticks != b.two_segment_ticks || a.tests != b.tests ||
        a.best_segment_ticks != b.best_segment_ticks ||
        a.best_two_segment_ticks != b.best_two_segment_ticks ||
        a.sum_segment_ticks != b.sum_segment_ticks ||
        a.sum_two_segment_ticks != b.sum_two_segment_ticks || a.failures != b.failures)
        return false;
    for (int k = 0; k < a.count; k++) {
        const LineSample &p = a.samples[k], &q = b.samples[k];
        const float pv[] = {p.x, p.y, p.z, p.speed, p.lean}, qv[] = {q.x, q.y, q.z, q.speed, q.lean};
        for (int c = 0; c < 5; c++)
            if (fabsf(pv[c] - qv[c]) > 0.000001f + 0.000001f * fabsf(pv[c]))
                return false;
    }
    return true;
}

// The table as the file writer gives it, in a buffer.
std::vector<uint8_t> written(void)
{
    FILE *file = tmpfile();
    if (!file)
        abort();
    Stream *out = file_stream_new(file, 0, INT32_MAX, 0);
    if (!out || !lines_write(out) || fflush(file) != 0)
        abort();
    std::vector<uint8_t> bytes((size_t)ftell(file));
    rewind(file);
    if (fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
        abort();
    file_close(out);
    return bytes;
}

void read_bytes(const uint8_t *data, size_t size)
{
    lines_table_empty();
    Stream *in = fuzz_stream(data, size);
    if (!in)
        return;
    lines_read_file(in);
    file_close(in);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 16384)
        return 0;
    if (!line_table) {
        first_lap_splits = 2;
        normal_lap_splits = 1;
        lines_table_create(SEGMENTS);
    }
    read_bytes(data, size);
    check_table();
    if (all_finite()) {
        std::vector<AutopilotLine> before = copy_table();
        std::vector<LineSample> kept;
        for (const AutopilotLine &l : before)
            kept.insert(kept.end(), l.samples, l.samples + l.count);
        std::vector<uint8_t> text = written();
        // The copies' samples live in kept from here on, as the table is read again.
        size_t at = 0;
        for (AutopilotLine &l : before) {
            l.samples = kept.data() + at;
            at += (size_t)l.count;
        }
        read_bytes(text.data(), text.size());
        std::vector<AutopilotLine> after = copy_table();
        if (after.size() != before.size())
            abort();
        for (size_t i = 0; i < after.size(); i++)
            if (!same_line(before[i], after[i]))
                abort();
    }
    lines_thin(2);
    check_table();
    return 0;
}
