// The ".series" reader over any bytes, then a standings file over the bytes after the first NUL:
// a series either is refused whole or keeps its counts in range, every event on a listed track,
// and every place and round position among its riders.
#include "fuzz/fuzz_stream.h"
#include "race/series.h"
#include "world/track_loader.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

static const char *s_tracks[] = {"rabbithill", "course", nullptr};

static void check(const Series *s)
{
    int n = s->robot_count;
    if (n < 0 || n + 1 > MAX_RIDERS || s->event_count < 0 || s->event_count > SERIES_EVENTS_MAX ||
        s->completed < 0 || s->completed > s->event_count || s->skill < 0 || s->skill > 2)
        abort();
    for (int e = 0; e < s->event_count; e++) {
        const SeriesEvent *ev = &s->events[e];
        if (ev->track < 0 || ev->track >= track_count || !ev->name)
            abort();
        for (int r = 0; r <= n && e < s->completed; r++)
            if (ev->finish_positions[r] < 0 || ev->finish_positions[r] > n ||
                ev->round_positions[r] < 0 || ev->round_positions[r] > n)
                abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    track_ids = track_names = s_tracks;
    track_count = 2;
    const uint8_t *nul = (const uint8_t *)memchr(data, 0, size);
    size_t head = nul ? (size_t)(nul - data) : size;
    Stream *in = fuzz_stream(data, head);
    if (!in)
        return 0;
    Series series;
    int ok = series_read(in, &series);
    file_close(in);
    if (!ok)
        return 0;
    if (Stream *places = nul ? fuzz_stream(nul + 1, size - head - 1) : nullptr) {
        series_read_standings(places, &series);
        file_close(places);
    }
    series_compute_rounds(&series);
    check(&series);
    series_free(&series);
    return 0;
}
