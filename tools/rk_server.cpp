// rk_server: the race server for local play and the tests (rk_server --help for its options).
#include "net/net_packets.h"
#include "net/udp.h"
#include "platform/kova.h"
#include "tools/race_server.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static volatile sig_atomic_t s_stop; // set by SIGINT and SIGTERM

// Only raises the flag, because little else is allowed inside a signal handler; the loop in main
// sees it and does the goodbyes and freeing in normal context.
static void on_signal(int)
{
    s_stop = 1;
}

static const char usage[] =
    "usage: rk_server [options]\n"
    "  --address A      local IPv4 address to listen on (default 0.0.0.0, every one)\n"
    "  --port N         UDP port (default 19800; 0 picks a free one)\n"
    "  --track NAME     track folder of the races (default rabbithill)\n"
    "  --minutes M      race length in minutes (default 0: laps only)\n"
    "  --laps L         laps (default 3)\n"
    "  --gate-delay S   seconds from the start to the gate drop (default 10)\n"
    "  --riders N       start once N riders wait (default 1)\n"
    "  --gather S       or S seconds after the first began to wait (default 20)\n"
    "  --timeout S      drop a rider silent for S seconds (default 10)\n"
    "  --hostile        add broken packets to everything sent (for tests)\n"
    "The password comes from the environment variable RK_SERVER_PASSWORD.\n"
    "The game data is found as the game finds it (RK_HOME, the home folder).\n";

// Accepts text only if the whole of it is a number from low to high, both included; on failure out
// keeps its old value.
static int number(const char *text, double low, double high, double *out)
{
    char *end = nullptr;
    double v = strtod(text, &end);
    // Empty text needs its own test, since strtod then leaves end on the terminating zero, as
    // after a full parse. The negated range test also turns away NaN, which fails every
    // comparison.
    if (!*text || *end || !(v >= low && v <= high))
        return 0;
    *out = v;
    return 1;
}

int main(int argc, char **argv)
{
    // Filled by position, so the values must follow the field order of ServerConfig; the usage
    // text repeats these defaults and has to change with them.
    ServerConfig config = {"0.0.0.0", NET_DEFAULT_PORT, nullptr, "rabbithill", 0, 3, 10.0, 1, 20.0,
                           10.0, 0, nullptr};
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        const char *v = i + 1 < argc ? argv[i + 1] : nullptr;
        double n = 0;
        int ok = 1;
        if (strcmp(a, "--help") == 0) {
            fputs(usage, stdout);
            return 0;
        } else if (strcmp(a, "--hostile") == 0) {
            config.hostile = 1;
            // Takes no value, so it skips the extra step at the end of the loop that would swallow
            // the next option.
            continue;
        } else if (!v) {
            ok = 0;
        } else if (strcmp(a, "--address") == 0) {
            config.address = v;
        } else if (strcmp(a, "--track") == 0) {
            config.track = v;
        } else if (strcmp(a, "--port") == 0) {
            // The comma expression yields 1, so a port of 0 still counts as success. The cast
            // drops fractions: 2.7 becomes 2.
            ok = number(v, 0, 65535, &n) && (config.port = (int)n, 1);
        } else if (strcmp(a, "--minutes") == 0) {
            ok = number(v, 0, 1000, &n) && (config.minutes = (int)n, 1);
        } else if (strcmp(a, "--laps") == 0) {
            ok = number(v, 0, 1000, &n) && (config.laps = (int)n, 1);
        } else if (strcmp(a, "--gate-delay") == 0) {
            ok = number(v, 0, 600, &config.gate_delay);
        } else if (strcmp(a, "--riders") == 0) {
            ok = number(v, 1, NET_SLOTS, &n) && (config.riders = (int)n, 1);
        } else if (strcmp(a, "--gather") == 0) {
            ok = number(v, 0, 3600, &config.gather_seconds);
        } else if (strcmp(a, "--timeout") == 0) {
            ok = number(v, 1, 3600, &config.silence_seconds);
        } else {
            ok = 0;
        }
        if (!ok) {
            fprintf(stderr, "rk_server: bad option '%s'\n%s", a, usage);
            return 2;
        }
        i++;
    }
    // Tested after the casts, so "--laps 0.5", which becomes 0, is refused too when no minutes are
    // given.
    if (config.minutes == 0 && config.laps == 0) {
        fprintf(stderr, "rk_server: a race needs minutes or laps\n");
        return 2;
    }
    const char *password = getenv("RK_SERVER_PASSWORD");
    // A variable set to nothing counts as no password.
    config.password = password && *password ? password : nullptr;

    struct sigaction stop = {};
    stop.sa_handler = on_signal;
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);

    RaceServer *server = server_create(&config);
    if (!server)
        return 1;
    while (!s_stop) {
        int32_t s = 0, us = 0;
        kova_clock(&s, &us);
        // The sum is a double, which keeps the microseconds: 5 s and 250000 us give 5.25.
        server_poll(server, s + us * 1e-6);
        kova_sleep(0, 1000);
    }
    // Must come before the socket cleanup, as it still sends each rider a goodbye.
    server_destroy(server);
    udp_cleanup();
    printf("Server stopped\n");
    return 0;
}
