// Any bytes as the config file: every record stays within its limits, the file written after
// it holds one line per setting, and writing, reading and writing again gives the same file.
#include "services/files/file_layer.h"
#include "shell/config.h"
#include "shell/menu.h"
#include "shell/screen_capture.h"
#include "shell/settings.h"
#include "shell/skins.h"
#include "shell/stability.h"

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

// Newlines in a written file, whatever was read before; it has to change together with what
// config_write puts out, or each run aborts.
enum { CONFIG_LINES = 157 };

static std::string s_root, s_home; // made at the first run, removed at exit

// rmdir takes only empty folders, so the files go first and s_root last. s_home ends in a slash,
// so names are appended to it directly.
static void remove_folders(void)
{
    for (const char *name : {"config", "config.tmp"})
        remove((s_home + name).c_str());
    rmdir(s_home.c_str());
    rmdir((s_root + "/xdg").c_str());
    rmdir((s_root + "/data").c_str());
    rmdir(s_root.c_str());
}

// Runs once, before the first config_read. s_root and s_home are constructed before atexit is
// called, so they still exist when remove_folders runs.
static void start_up(void)
{
    // mkdtemp fills in the X characters in place, so this must be an array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/fuzz-config-XXXXXX";
    if (!mkdtemp(pattern))
        abort();
    s_root = pattern;
    s_home = s_root + "/xdg/Ruttmark/";
    // Parents come before children, as mkdir makes only one level.
    for (const std::string &folder : {s_root + "/xdg", s_home, s_root + "/data"})
        mkdir(folder.c_str(), 0700);
    setenv("XDG_DATA_HOME", (s_root + "/xdg").c_str(), 1);
    setenv("RK_HOME", (s_root + "/data").c_str(), 1);
    atexit(remove_folders);
    menu_list_video_modes();
    bike_options_from_stability((int)settings.stability.value);
    menu_list_skin_choices();
}

// The config as config_write leaves it on disk, byte for byte. A file that can't be opened gives
// an empty string, which fails the line count.
static std::string written(void)
{
    config_write();
    std::ifstream in(s_home + "config", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

static void check_number(const SettingNumber &n)
{
    // NaN compares false with both limits, so it needs the isfinite test.
    if (!isfinite(n.value) || n.value < n.min || n.value > n.max)
        abort();
}

static void check_records(void)
{
    for (const SettingNumber *n :
         {&settings.fov, &settings.volume, &settings.laps, &settings.stability,
          &settings.rider_mass_distribution, &settings.roll_limit_angle, &settings.direct_steering})
        check_number(*n);
    // Looks one byte past max_length for the terminator: with a max_length of 10, a result of 11
    // means none was found in bytes 0 to 10.
    for (const SettingText *t : {&settings.name, &settings.number, &settings.server_name})
        if (strnlen(t->buffer, (size_t)t->max_length + 1) > (size_t)t->max_length)
            abort();
    // A choice with a count of 0 fails too, as even index 0 is not below it.
    for (const SettingChoice &c : settings.slot)
        if (c.index < 0 || c.index >= c.count)
            abort();
    for (const SettingChoice *c : {&settings.bike, &settings.bike_texture, &settings.video_mode})
        if (c->index < 0 || c->index >= c->count)
            abort();
    for (const char *line : server_history)
        if (strnlen(line, SERVER_HISTORY_LINE_SIZE) >= SERVER_HISTORY_LINE_SIZE)
            abort();
    // Exactly one of the two names must be set: !! turns the pointers into 0 or 1, so both set and
    // neither set compare equal. An axis range may run backwards but must not have zero width.
    for (const SettingBinding *b : {&settings.throttle_key, &settings.left_key, &settings.pause_key})
        if (!!b->key_name == !!b->axis_name || !isfinite(b->axis_min) || !isfinite(b->axis_max) ||
            b->axis_min == b->axis_max)
            abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 65536)
        return 0;
    // An empty s_root marks the first run.
    if (s_root.empty())
        start_up();
    FILE *out = fopen((s_home + "config").c_str(), "wb");
    if (!out)
        return 0;
    fwrite(data, 1, size, out);
    fclose(out);

    config_read();
    check_records();
    std::string first = written();
    if (std::count(first.begin(), first.end(), '\n') != CONFIG_LINES)
        abort();
    // The first file may still hold a setting that the stability preset rewrites on reading.
    config_read();
    std::string second = written();
    config_read();
    // From the second file on, reading and writing must change nothing, so the third has to match
    // it exactly.
    if (written() != second)
        abort();
    return 0;
}
