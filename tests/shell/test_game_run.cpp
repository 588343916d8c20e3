// The game as a program: on generated sample data with a home of its own it opens its window,
// runs its frame loop until SIGTERM and shuts down in order, keeping its settings for the next
// run; without data, without tracks or with a bad option it ends at once with the status and
// message for each.
#include "tests/platform/test_display.h"
#include "tests/support/test_files.h"
#include "tools/sample_data.h"

#include <gtest/gtest.h>

#include <ctype.h>
#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <sstream>
#include <stdlib.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const int WAIT_LIMIT_MS = 120000; // only to stop a hung game; no test measures time

// "[h:mm:ss.cc] " at the start of a line.
bool stamped(const std::string &line)
{
    const char *shape = "[0:00:00.00] ";
    size_t i = 1, hours = 0;
    while (i < line.size() && isdigit((unsigned char)line[i]))
        i++, hours++;
    if (line.empty() || line[0] != '[' || hours == 0)
        return false;
    for (const char *p = shape + 2; *p; p++, i++)
        if (i >= line.size() || (*p == '0' ? !isdigit((unsigned char)line[i]) : line[i] != *p))
            return false;
    return true;
}

class GameRun : public ::testing::Test {
protected:
    ScratchDir dir;
    std::string data, home, errors_path;
    pid_t pid = -1;

    void SetUp() override
    {
        data = dir.path + "/data";
        home = dir.path + "/xdg/Ruttmark/";
        errors_path = dir.path + "/stderr.txt";
        fs::create_directories(data);
        // Under the sanitizers, SDL's D-Bus connection keeps a block the leak checker cannot trace.
        write_text_file(dir.path + "/leaks.supp", "leak:libdbus-1.so\n");
    }

    void TearDown() override
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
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
            setenv("XDG_DATA_HOME", (dir.path + "/xdg").c_str(), 1);
            setenv("KOVA_OPTIONS", "[messagebox:no]", 1);
            unsetenv("KOVA_LOGFILE");
            setenv("LSAN_OPTIONS", ("suppressions=" + dir.path + "/leaks.supp").c_str(), 1);
            int fd = open(errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 2);
            execv(argv[0], argv.data());
            _exit(127);
        }
        ASSERT_GT(pid, 0);
    }

    // The exit status, or -1 when the game did not end by itself.
    int wait_exit()
    {
        for (int waited = 0; waited < WAIT_LIMIT_MS; waited += 10) {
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

    // Waits until the log shows the first frame was drawn; 0 when the game ended or hung first.
    int wait_for_log(const std::string &text)
    {
        for (int waited = 0; waited < WAIT_LIMIT_MS; waited += 10) {
            if (log().find(text) != std::string::npos)
                return 1;
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = -1;
                return 0;
            }
            usleep(10000);
        }
        return 0;
    }
};

TEST_F(GameRun, RunsOnTheSampleDataUntilSigtermThenShutsDownInOrder)
{
    ASSERT_TRUE(test_display_private());
    ASSERT_TRUE(sample_write_all(data.c_str()));
    fs::create_directories(home);
    write_text_file(home + "config", "video_mode=Windowed\nyres=360\n");

    start({"--width", "800", "--debug"});
    ASSERT_TRUE(wait_for_log("GL_EXTENSIONS: ")) << errors();
    usleep(300000); // some frames of the loop
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(wait_exit(), 0) << errors();

    std::string text = log();
    std::istringstream lines(text);
    std::string line;
    int stamped_lines = 0;
    while (std::getline(lines, line))
        if (!line.empty()) {
            EXPECT_TRUE(stamped(line)) << line;
            stamped_lines++;
        }
    EXPECT_GT(stamped_lines, 5);
    EXPECT_NE(text.find("rabbithill -> Rabbit Hill\n"), std::string::npos);
    size_t gl = text.find("GL_VENDOR: ");
    size_t freeing = text.find("] Deallocating bikes\n");
    size_t freed = text.find("] Finished deallocating bikes\n");
    size_t closed = text.find("Deleting OpenGL context");
    ASSERT_NE(freeing, std::string::npos);
    EXPECT_LT(gl, freeing);
    EXPECT_LT(freeing, freed);
    EXPECT_LT(freed, closed);
    EXPECT_NE(closed, std::string::npos);

    // The option and the config file both reach the window, and the file keeps what it showed.
    std::string config = read_text_file(home + "config");
    EXPECT_NE(config.find("xres=800\n"), std::string::npos) << config;
    EXPECT_NE(config.find("yres=360\n"), std::string::npos) << config;
    EXPECT_NE(config.find("video_mode=Windowed\n"), std::string::npos) << config;

    // A hand-edited file survives the next run: what fits is taken and written back in full.
    auto edit = [&config](const std::string &from, const std::string &to) {
        size_t at = config.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        config.replace(at, from.size(), to);
    };
    edit("\nfov=110.000000\n", "\nfov=500\n");
    edit("\nname=Rider\n", "\nname=Tester\n");
    edit("\nbike=av250(2009)\n", "\nbike=bk250f\n");
    write_text_file(home + "config", config + "future_key=1\n");
    fs::remove(home + "lastlog.txt");
    start({});
    ASSERT_TRUE(wait_for_log("GL_EXTENSIONS: ")) << errors();
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(wait_exit(), 0) << errors();
    config = read_text_file(home + "config");
    for (const char *line : {"xres=800\n", "\nfov=170.000000\n", "\nname=Tester\n",
                             "\nbike=bk250f(2008)\n", "\nscreenshot_key=(k)s\n"})
        EXPECT_NE(config.find(line), std::string::npos) << line << config;
    EXPECT_EQ(config.find("future_key"), std::string::npos);
}

TEST_F(GameRun, WithoutGameDataSaysSoAndEndsWithZero)
{
    EXPECT_EQ(run({}), 0);
    EXPECT_NE(errors().find("Can't find game data"), std::string::npos) << errors();
    EXPECT_FALSE(fs::exists(home + "config"));
}

TEST_F(GameRun, WithoutTracksEndsWithOne)
{
    ASSERT_TRUE(sample_write_check_archive(data.c_str()));
    EXPECT_EQ(run({}), 1);
    EXPECT_NE(errors().find("No tracks found\n"), std::string::npos) << errors();
    EXPECT_FALSE(fs::exists(home + "config"));
}

TEST_F(GameRun, BadOptionEndsWithOneBeforeAnythingStarts)
{
    ASSERT_TRUE(sample_write_all(data.c_str()));
    EXPECT_EQ(run({"--nonsense"}), 1);
    EXPECT_EQ(errors(), "bad option '--nonsense'\n");
    EXPECT_FALSE(fs::exists(home + "config"));
    EXPECT_EQ(log().find("Creating window"), std::string::npos);
}

} // namespace
