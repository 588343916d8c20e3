// The config file. Built so far: the plain integer keys (the windowed size, the overlay switches
// and spy mode) and the video mode, in the order the file keeps them; the other settings records
// are not stored yet. Keys are compared exactly and unknown keys are skipped, so a file written
// by a later build reads here too.
#include "shell/config.h"

#include "services/files/file_layer.h"
#include "shell/frame_loop.h"
#include "shell/hud.h"
#include "shell/settings.h"

#include <stdio.h>
#include <string.h>

enum { CONFIG_LINE_SIZE = 1024 };

struct IntegerKey {
    const char *key;
    int *value;
};

static const IntegerKey integer_keys[] = {
    {"xres", &xres},         {"yres", &yres},         {"draw_fps", &draw_fps},
    {"draw_ping", &draw_ping}, {"draw_time", &draw_time}, {"spy", &spy_mode},
};

static void config_store(const char *key, const char *value)
{
    for (const IntegerKey &entry : integer_keys)
        if (strcmp(key, entry.key) == 0) {
            int parsed;
            if (sscanf(value, "%d", &parsed) == 1)
                *entry.value = parsed;
            return;
        }
    if (strcmp(key, "video_mode") == 0)
        widget_choice_set_by_name(&settings.video_mode, value);
}

void config_read(void)
{
    Stream *in = file_open("@config", "rb");
    if (!in)
        return;
    char line[CONFIG_LINE_SIZE];
    while (file_gets(in, line, sizeof line)) {
        char *equals = strchr(line, '=');
        if (!equals)
            continue;
        *equals = '\0';
        char *value = equals + 1;
        size_t len = strlen(value);
        while (len > 0 && (value[len - 1] == '\n' || value[len - 1] == '\r'))
            value[--len] = '\0';
        config_store(line, value);
    }
    file_close(in);
}

void config_write(void)
{
    Stream *out = file_open("@config", "wb");
    if (!out)
        return;
    for (const IntegerKey &entry : integer_keys)
        file_printf(out, "%s=%d\n", entry.key, *entry.value);
    const SettingChoice *mode = &settings.video_mode;
    if (mode->index >= 0 && mode->index < mode->count)
        file_printf(out, "video_mode=%s\n", mode->choices[mode->index]);
    file_close(out);
}
