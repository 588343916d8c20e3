// The bottom of the platform library: log file, options, last error, clock, sleep, mutexes,
// growable-array append and the message box.
//
// The clock counts milliseconds from process start on the monotonic clock, so it never jumps
// with the wall clock and stays small enough for the frame loop's float deadlines in long runs.
// Mutexes are recursive, so the owner may lock again as it can with the frame lock.
#include "platform/kova.h"
#include "platform/kova_local.h"
#include "platform/kova_test.h"

#include <SDL.h>
#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

struct KovaMutex {
    pthread_mutex_t mutex;
};

static FILE *kova_log_file;            // decided by the first kova_log, open to the end
static int kova_log_started;           // set by the first kova_log
static const char *kova_options_text;  // read at the first option query
static const char *kova_last_error_text = "Unknown";

static const int KOVA_OPTION_NAME_MAX = 60;


static int64_t monotonic_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

static int64_t clock_origin_ms(void)
{
    static const int64_t origin = monotonic_ms();
    return origin;
}

// Fixes the origin during start-up, before main runs.
static const int64_t s_origin_at_load = clock_origin_ms();

int kova_clock(int32_t *seconds, int32_t *microseconds)
{
    int64_t ms = monotonic_ms() - clock_origin_ms();
    *seconds = (int32_t)(ms / 1000);
    *microseconds = (int32_t)(ms % 1000) * 1000;
    return 1;
}

void kova_log_stamp(char *out, int size, int32_t seconds, int32_t microseconds)
{
    snprintf(out, (size_t)size, "[%d:%02d:%02d.%02d] ", seconds / 3600, seconds / 60 % 60,
             seconds % 60, microseconds / 10000);
}

static void log_write(const char *format, va_list args) KOVA_PRINTF(1, 0);
static void log_write(const char *format, va_list args)
{
    if (!kova_log_file)
        return;
    int32_t s, us;
    kova_clock(&s, &us);
    char stamp[48];
    kova_log_stamp(stamp, sizeof stamp, s, us);
    // One lock over the stamp and the text: a line logged on another thread (the audio, the
    // network) must not come between them.
    flockfile(kova_log_file);
    fputs(stamp, kova_log_file);
    vfprintf(kova_log_file, format, args);
    fflush(kova_log_file);
    funlockfile(kova_log_file);
}

static void log_printf(const char *format, ...) KOVA_PRINTF(1, 2);
static void log_printf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    log_write(format, args);
    va_end(args);
}

// Returns 1 when this first call only named the log file.
static int log_decide(const char *format)
{
    static const char naming[] = "KOVA_LOGFILE=";
    const size_t naming_len = sizeof naming - 1;
    const char *path = getenv("KOVA_LOGFILE");
    int naming_request = strncmp(format, naming, naming_len) == 0;
    if (naming_request && !path)
        path = format + naming_len;

    kova_log_started = 1;
    if (path) {
        const char *mode = "w";
        if (strncmp(path, ">>", 2) == 0) {
            mode = "a";
            path += 2;
        } else if (path[0] == '>') {
            path += 1;
        }
        kova_log_file = fopen(path, mode);
        if (kova_log_file) {
            log_printf("Logfile \"%s\" opened\n", path);
            log_printf("KOVA 0.31\n");
        }
    }
    return naming_request;
}

void kova_log(const char *format, ...)
{
    if (!kova_log_started && log_decide(format))
        return;
    // A late naming message holds a path, not a format: never let its '%' read arguments.
    if (strncmp(format, "KOVA_LOGFILE=", 13) == 0) {
        log_printf("%s", format);
        return;
    }
    va_list args;
    va_start(args, format);
    log_write(format, args);
    va_end(args);
}

void kova_log_naming(const char *naming)
{
    // kova_log reads a naming message as a path, so its '%' never take arguments.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    kova_log(naming);
#pragma GCC diagnostic pop
}

void kova_error(const char *text)
{
    kova_log("Error: %s\n", text);
    kova_last_error_text = text;
}

const char *kova_last_error(void)
{
    return kova_last_error_text;
}

// The text right after "[name:", or null when the option is not given.
static const char *option_value(const char *name)
{
    if (!kova_options_text) {
        const char *env = getenv("KOVA_OPTIONS");
        kova_options_text = env && *env ? strdup(env) : nullptr;
        if (!kova_options_text)
            kova_options_text = "";
    }
    char key[KOVA_OPTION_NAME_MAX + 3];
    snprintf(key, sizeof key, "[%.*s:", KOVA_OPTION_NAME_MAX, name);
    const char *at = strstr(kova_options_text, key);
    return at ? at + strlen(key) : nullptr;
}

int kova_option_bool(const char *name, int default_value)
{
    const char *value = option_value(name);
    if (!value)
        return default_value;
    if (strncmp(value, "yes]", 4) == 0 || strncmp(value, "on]", 3) == 0)
        return 1;
    if (strncmp(value, "no]", 3) == 0 || strncmp(value, "off]", 4) == 0)
        return 0;
    kova_log("unrecognized setting for %s\n", name);
    return default_value;
}

int kova_option_int(const char *name, int default_value)
{
    const char *value = option_value(name);
    if (!value)
        return default_value;
    // Any decimal number is taken; the code that reads an option limits it to what works there.
    char *end;
    long n = strtol(value, &end, 10);
    if (end == value) {
        kova_log("unrecognized setting for %s\n", name);
        return default_value;
    }
    return n < INT32_MIN ? INT32_MIN : n > INT32_MAX ? INT32_MAX : (int)n;
}

static int32_t clamp_option(int32_t v, int32_t low, int32_t high)
{
    return v < low ? low : v > high ? high : v;
}

int32_t kova_sound_channels_option(void)
{
    return clamp_option(kova_option_int("sound-channels", 16), 0, KOVA_SOUND_CHANNELS_MAX);
}

int32_t kova_sound_rate_option(void)
{
    return clamp_option(kova_option_int("sound-rate", 22050), KOVA_SOUND_RATE_MIN,
                        KOVA_SOUND_RATE_MAX);
}

int32_t kova_sound_mixahead_fragments(void)
{
    int64_t ms = kova_option_int("sound-mixahead", 125);
    return (int32_t)(ms * 64 / 1000 < 1 ? 1 : ms * 64 / 1000 > 32 ? 32 : ms * 64 / 1000);
}

// The system's millisecond sleep; 0 gives up the rest of the time slice.
static void system_sleep_ms(int32_t ms)
{
    if (ms <= 0) {
        sched_yield();
        return;
    }
    struct timespec ts = {ms / 1000, (long)(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

void kova_sleep(int32_t seconds, int32_t microseconds)
{
    int32_t start_s, start_us;
    kova_clock(&start_s, &start_us);
    int32_t ms = seconds * 1000 + microseconds / 1000;
    system_sleep_ms(ms >= 2 ? ms - 1 : ms);

    int32_t end_s = start_s + seconds;
    int32_t end_us = start_us + microseconds;
    if (end_us > 1000000) {
        end_s += end_us / 1000000;
        end_us %= 1000000;
    }
    for (;;) {
        int32_t now_s, now_us;
        kova_clock(&now_s, &now_us);
        int before = now_s < end_s || (now_s == end_s && now_us < end_us);
        if (!before)
            return;
        system_sleep_ms(0);
    }
}

KovaMutex *kova_mutex_new(void)
{
    KovaMutex *m = (KovaMutex *)malloc(sizeof *m);
    if (!m)
        return nullptr;
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    int rc = pthread_mutex_init(&m->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    if (rc != 0) {
        free(m);
        return nullptr;
    }
    return m;
}

int kova_mutex_lock(KovaMutex *mutex)
{
    return mutex && pthread_mutex_lock(&mutex->mutex) == 0;
}

void kova_mutex_unlock(KovaMutex *mutex)
{
    if (mutex)
        pthread_mutex_unlock(&mutex->mutex);
}

void kova_mutex_free(KovaMutex *mutex)
{
    if (!mutex)
        return;
    pthread_mutex_destroy(&mutex->mutex);
    free(mutex);
}

int kova_grow_array_append(GrowArray *array, const void *element)
{
    if (array->count == array->capacity) {
        // An owner always starts at 16; the floor only guards an array made empty by hand.
        int64_t grown = array->count > 0 ? (int64_t)array->count * 2 : 16;
        int64_t bytes = grown * array->element_size;
        if (grown > INT32_MAX || bytes <= 0 || bytes > (int64_t)PTRDIFF_MAX)
            return 0;
        void *items = realloc(array->items, (size_t)bytes);
        if (!items)
            return 0;
        array->items = items;
        array->capacity = (int32_t)grown;
    }
    char *slot = (char *)array->items + (size_t)array->count * (size_t)array->element_size;
    if (element)
        memcpy(slot, element, (size_t)array->element_size);
    else
        memset(slot, 0, (size_t)array->element_size);
    array->count++;
    return 1;
}

static int display_reachable(void)
{
    const char *x11 = getenv("DISPLAY");
    const char *wayland = getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

int kova_message_box(const char *title, const char *format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);

    fprintf(stderr, "%s: %s", title, text);
    size_t len = strlen(text);
    if (len == 0 || text[len - 1] != '\n')
        fputc('\n', stderr);
    fflush(stderr);

    // Tests and scripted runs under a virtual display say [messagebox:no] so nothing waits.
    if (display_reachable() && kova_option_bool("messagebox", 1))
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr);
    return 1;
}

void kova_base_reset(void)
{
    if (kova_log_file)
        fclose(kova_log_file);
    kova_log_file = nullptr;
    kova_log_started = 0;
    if (kova_options_text && *kova_options_text)
        free((void *)kova_options_text);
    kova_options_text = nullptr;
    kova_last_error_text = "Unknown";
    (void)s_origin_at_load;
}
