// The game as a child process for the tests that run it: generated data, a home folder and a
// standard error file of its own in a scratch folder, started, waited for and read back.
#pragma once

#include "tests/platform/test_display.h"
#include "tests/support/test_files.h"
#include "tools/sample_data.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <signal.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

inline constexpr int GAME_WAIT_LIMIT_MS = 120000; // only to stop a hung game; no test measures time

// Waits until done() holds, looking every 10 ms for up to limit_ms; 0 when the child process
// *pid ended first (*pid is then -1) or the time ran out.
inline int wait_for_child(pid_t *pid, const std::function<bool()> &done, int limit_ms)
{
    for (int waited = 0; waited < limit_ms; waited += 10) {
        if (done())
            return 1;
        if (waitpid(*pid, nullptr, WNOHANG) == *pid) {
            *pid = -1;
            return 0;
        }
        usleep(10000);
    }
    return 0;
}

// One game process: its home and standard error below root, the data folder it is given.
struct GameProcess {
    std::string root, data, home, errors_path;
    std::string output_path; // standard output goes here when set, else to the test's
    std::string display;     // the X display when set, else the test's
    pid_t pid = -1;

    void prepare(const std::string &folder, const std::string &data_folder)
    {
        root = folder;
        data = data_folder;
        home = root + "/xdg/Ruttmark/";
        errors_path = root + "/stderr.txt";
        std::filesystem::create_directories(root);
        std::filesystem::create_directories(data);
        // Under the sanitizers, SDL's D-Bus connection keeps a block the leak checker cannot trace.
        write_text_file(root + "/leaks.supp", "leak:libdbus-1.so\n");
    }

    // For the games played at a window: a virtual display of the test's own, the sample data,
    // and a config for a small window.
    void prepare_played_game()
    {
        ASSERT_TRUE(test_display_private());
        ASSERT_TRUE(sample_write_all(data.c_str()));
        std::filesystem::create_directories(home);
        write_text_file(home + "config", "video_mode=Windowed\nxres=480\nyres=360\n");
    }

    void stop()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }

    void start(std::vector<std::string> args)
    {
        args.insert(args.begin(), RUTTMARK_PROGRAM);
        std::vector<char *> argv;
        for (std::string &arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid = fork();
        if (pid == 0) {
            setenv("RK_HOME", data.c_str(), 1);
            if (!display.empty())
                setenv("DISPLAY", display.c_str(), 1);
            setenv("XDG_DATA_HOME", (root + "/xdg").c_str(), 1);
            // A runtime folder of its own, whatever display the test process has found.
            std::string runtime = root + "/run";
            mkdir(runtime.c_str(), 0700);
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            setenv("KOVA_OPTIONS", "[messagebox:no]", 1);
            unsetenv("KOVA_LOGFILE");
            setenv("LSAN_OPTIONS", ("print_suppressions=0:suppressions=" + root + "/leaks.supp").c_str(),
                   1);
            int fd = open(errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 2);
            if (!output_path.empty())
                dup2(open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
            execv(argv[0], argv.data());
            _exit(127);
        }
        ASSERT_GT(pid, 0);
    }

    // The exit status, or -1 when the game did not end by itself.
    int wait_exit()
    {
        for (int waited = 0; waited < GAME_WAIT_LIMIT_MS; waited += 10) {
            int status;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(10000);
        }
        return -1;
    }

    int run(std::vector<std::string> args)
    {
        start(std::move(args));
        return wait_exit();
    }

    std::string log() const { return read_text_file(home + "lastlog.txt"); }
    std::string errors() const { return read_text_file(errors_path); }

    // Waits until the log holds the text; 0 when the game ended or hung first.
    int wait_for_log(const std::string &text)
    {
        return wait_until([&] { return log().find(text) != std::string::npos; });
    }

    // Waits until done() holds, looking every 10 ms; 0 when the game ended or hung first.
    int wait_until(const std::function<bool()> &done)
    {
        return wait_for_child(&pid, done, GAME_WAIT_LIMIT_MS);
    }
};

class GameRun : public ::testing::Test, protected GameProcess {
protected:
    ScratchDir dir;

    void SetUp() override { prepare(dir.path, dir.path + "/data"); }
    void TearDown() override { stop(); }
};
