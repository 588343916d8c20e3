// Any bytes as a demo file: either refused with nothing kept, or a header within the gate's 40
// riders on a known track whose frames then play and seek onto a bike without harm.
#include "bike/bike.h"
#include "fuzz/fuzz_world.h"
#include "race/demo.h"
#include "race/race_start.h"
#include "services/files/file_layer.h"
#include "world/track_loader.h"

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <string>

static std::string s_folder; // made at the first run, removed at exit
const char *s_tracks[1] = {"flatland"};

static void remove_folder(void)
{
    remove((s_folder + "/fuzz.rkdemo").c_str());
    rmdir(s_folder.c_str());
}

// The scratch folder as home and data folder, the physics world and one replaying bike.
static void set_up(void)
{
    s_folder = fuzz_world_set_up("fuzz-demo");
    atexit(remove_folder);
    rider_bikes[2] = bike_create("bk125", 2, "1", nullptr, nullptr, nullptr, nullptr);
    if (!rider_bikes[2])
        abort();
    rider_kinds[2] = SLOT_REMOTE;
    track_ids = track_names = s_tracks;
    track_count = 1;
}

static void check_header(void)
{
    if (demo_play_riders < 0 || demo_play_riders > MAX_RIDERS ||
        (demo_play_version != 4 && demo_play_version != 5) || demo_play_track != s_tracks[0] ||
        demo_frame_offset <= 0)
        abort();
    for (const DemoRider &r : demo_riders)
        if (strlen(r.number) > 3)
            abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 65536)
        return 0;
    if (s_folder.empty())
        set_up();
    std::string path = s_folder + "/fuzz.rkdemo";
    FILE *out = fopen(path.c_str(), "wb");
    if (!out)
        return 0;
    fwrite(data, 1, size, out);
    fclose(out);

    demo_play_name = path.c_str();
    current_tick = 0;
    if (!demo_open_playback()) {
        if (demo_play_file || demo_play_riders != 0 || demo_play_track ||
            demo_riders[0].bike_name)
            abort();
        return 0;
    }
    check_header();
    for (current_tick = 0; current_tick < 8; current_tick++)
        demo_read_frame();
    demo_seek(1);
    demo_seek(-1);
    const dReal *p = dBodyGetPosition(rider_bikes[2]->bodies[BODY_FRAME]);
    if (!isfinite(p[0]) || !isfinite(p[1]) || !isfinite(p[2]))
        abort();
    file_close(demo_play_file);
    demo_play_file = nullptr;
    return 0;
}
