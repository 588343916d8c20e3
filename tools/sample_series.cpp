// The sample points series: five robots of the roster and the player over four events on
// "rabbithill", a round of one moto, a round of two, and a final.
#include "tools/sample_series.h"

#include "platform/kova.h"
#include "services/files/file_layer.h"
#include "tools/sample_track.h"

#include <stdlib.h>

struct SampleEvent {
    const char *name;
    int minutes, laps;
    int ends_round;
};

static const SampleEvent sample_events[4] = {
    {"Opening Moto", 2, 1, 1},
    {"Hill Moto 1", 0, 3, 0},
    {"Hill Moto 2", 0, 3, 1},
    {"Final", 3, 1, 1},
};
static const int sample_robots[5] = {23, 42, 56, 71, 88};
// Points by place: 25, 22, 20, 18, 16, then one less a place down to 0.
static const int sample_scores[5] = {25, 22, 20, 18, 16};

static int score(int place)
{
    if (place < 5)
        return sample_scores[place];
    return place < 20 ? 20 - place : 0;
}

static int write_scores(Stream *out, int zero)
{
    int ok = 1;
    for (int i = 0; i < 40 && ok; i++)
        ok = file_printf(out, i % 10 == 9 ? "%d\n" : "%d ", zero ? 0 : score(i)) >= 0;
    return ok;
}

int sample_write_series(const char *folder)
{
    char *dir = file_join_path(folder, "/");
    char *path = file_join_path(dir, SAMPLE_SERIES_FILE);
    free(dir);
    Stream *out = path ? file_open(path, "wb") : nullptr;
    if (!out) {
        kova_log("Can't write '%.900s'\n", path ? path : SAMPLE_SERIES_FILE);
        free(path);
        return 0;
    }
    int ok = file_printf(out, "\"%s\"\n%d Amateur\n", SAMPLE_SERIES_NAME, 5) >= 0;
    for (int r = 0; r < 5 && ok; r++)
        ok = file_printf(out, r < 4 ? "%d " : "%d\n", sample_robots[r]) >= 0;
    ok = ok && file_printf(out, "%d\n", 4) >= 0;
    for (const SampleEvent &e : sample_events) {
        ok = ok && file_printf(out, "\n\"%s\" %s %d %d\n", e.name, SAMPLE_TRACK, e.minutes,
                               e.laps) >= 0;
        ok = ok && write_scores(out, 0) && write_scores(out, !e.ends_round);
    }
    ok = file_close_written(out, ok, path);
    free(path);
    return ok;
}
