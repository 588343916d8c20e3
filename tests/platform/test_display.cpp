// Starts a virtual X server for one test process and stops it when the process ends.
#include "tests/platform/test_display.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

static pid_t s_server;      // the private server, 0 until started
static int s_server_failed; // a start failed once; not tried again

static void server_stop(void)
{
    if (s_server > 0) {
        kill(s_server, SIGTERM);
        waitpid(s_server, nullptr, 0);
        s_server = 0;
    }
}

void test_display_private_stop(void)
{
    server_stop();
}

// Starts a virtual X server that goes with this process; its display number, 0 on failure.
static pid_t spawn_server(char *number, size_t size)
{
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0)
        return 0;
    pid_t pid = fork();
    if (pid == 0) {
        // The server goes with this process even when a test crashes.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(pipe_fds[0]);
        FILE *quiet = freopen("/dev/null", "w", stderr);
        (void)quiet;
        char fd_text[16];
        snprintf(fd_text, sizeof fd_text, "%d", pipe_fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd_text, "-screen", "0", "1280x1024x24", "-nolisten",
               "tcp", (char *)nullptr);
        _exit(127);
    }
    close(pipe_fds[1]);
    size_t got = 0;
    while (pid > 0 && got + 1 < size) {
        ssize_t n = read(pipe_fds[0], number + got, 1);
        if (n <= 0 || number[got] == '\n')
            break;
        got++;
    }
    close(pipe_fds[0]);
    number[got] = 0;
    if (pid <= 0 || got == 0) {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        return 0;
    }
    return pid;
}

int test_display_private(void)
{
    if (s_server)
        return 1;
    if (s_server_failed)
        return 0;
    char number[32] = {0};
    pid_t pid = spawn_server(number, sizeof number);
    if (!pid) {
        s_server_failed = 1;
        return 0;
    }
    static int stop_registered;
    s_server = pid;
    if (!stop_registered)
        atexit(server_stop);
    stop_registered = 1;
    char display[40];
    snprintf(display, sizeof display, ":%s", number);
    setenv("DISPLAY", display, 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    return 1;
}

static pid_t s_second; // the second private server, 0 until started
static char s_second_name[40];

static void second_stop(void)
{
    if (s_second > 0) {
        kill(s_second, SIGTERM);
        waitpid(s_second, nullptr, 0);
        s_second = 0;
    }
}

const char *test_display_second(void)
{
    if (s_second)
        return s_second_name;
    char number[32] = {0};
    pid_t pid = spawn_server(number, sizeof number);
    if (!pid)
        return nullptr;
    s_second = pid;
    atexit(second_stop);
    snprintf(s_second_name, sizeof s_second_name, ":%s", number);
    return s_second_name;
}

int test_display_any(void)
{
    const char *display = getenv("DISPLAY");
    return (display && *display) || test_display_private();
}

int test_display_run(const char *command)
{
    int status = system(command);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
