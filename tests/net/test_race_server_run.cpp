// Online play end to end: the race server and two games on one machine, each game a child process
// on the sample data under a private virtual display, joined with --connect to the server on
// loopback. Both reach the race and see each other's states, one rider's gate time reaches the
// other's standings, the server's notices and one rider's chat reach both, a restart asked for from the Multiplayer
// screen brings both back to the gate, and both quit cleanly. The hostile server's broken packets
// leave a game running and its settings written.
#include "tests/platform/test_display.h"
#include "tests/shell/game_run.h"
#include "tests/support/test_files.h"
#include "tools/sample_data.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string>

namespace {

const useconds_t FRAME_WAIT_US = 1000000; // longer than any frame of the game on llvmpipe

// The server as a child process; its log is its standard output.
struct ServerProcess {
    std::string log_path;
    pid_t pid = -1;
    int port = 0;

    void start(const std::string &root, const std::string &data, std::vector<std::string> args)
    {
        log_path = root + "/server.txt";
        args.insert(args.begin(), {RK_SERVER_PROGRAM, "--address", "127.0.0.1", "--port", "0"});
        std::vector<char *> argv;
        for (std::string &arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid = fork();
        if (pid == 0) {
            setenv("RK_HOME", data.c_str(), 1);
            setenv("XDG_DATA_HOME", (root + "/server-home").c_str(), 1);
            int fd = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            dup2(fd, 2);
            execv(argv[0], argv.data());
            _exit(127);
        }
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(wait_for("Listening on 127.0.0.1:", &port)) << log();
    }

    std::string log() const { return read_text_file(log_path); }

    // Waits until the log holds the text; number gets the digits right after it.
    int wait_for(const std::string &what, int *number = nullptr, int limit_ms = GAME_WAIT_LIMIT_MS)
    {
        auto found = [&] {
            std::string text = log();
            size_t at = text.find(what);
            if (at == std::string::npos)
                return false;
            if (number)
                *number = atoi(text.c_str() + at + what.size());
            return true;
        };
        return wait_for_child(&pid, found, limit_ms);
    }

    int stop()
    {
        if (pid <= 0)
            return -1;
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

class RaceServerRun : public ::testing::Test {
protected:
    ScratchDir dir;
    std::string data;
    ServerProcess server;
    GameProcess games[2];

    void SetUp() override
    {
        // A display each, so that the keys typed at one game never reach the other.
        ASSERT_TRUE(test_display_private());
        const char *second = test_display_second();
        ASSERT_NE(second, nullptr);
        games[1].display = second;
        data = dir.path + "/data";
        ASSERT_TRUE(sample_write_all(data.c_str()));
        static const char *const names[2] = {"Alice", "Bruno"};
        for (int i = 0; i < 2; i++) {
            games[i].prepare(dir.path + "/game" + std::to_string(i), data);
            std::filesystem::create_directories(games[i].home);
            write_text_file(games[i].home + "config", std::string("video_mode=Windowed\nxres=480\n"
                                                                  "yres=360\nname=") +
                                                          names[i] + "\n");
        }
    }

    void TearDown() override
    {
        for (GameProcess &game : games)
            game.stop();
        server.stop();
    }

    std::string address() const { return "127.0.0.1:" + std::to_string(server.port); }

    // xdotool on the game's display.
    static std::string xdotool(const GameProcess &game)
    {
        return game.display.empty() ? "xdotool " : "DISPLAY=" + game.display + " xdotool ";
    }

    // Keys by X name at one game's window; each "|" waits for a frame to end.
    static void keys(const GameProcess &game, const std::string &names)
    {
        std::string run = xdotool(game);
        size_t from = 0;
        for (;;) {
            size_t bar = names.find('|', from);
            std::string group = names.substr(from, bar == std::string::npos ? bar : bar - from);
            ASSERT_EQ(test_display_run((run + "key --delay 100 " + group).c_str()), 0) << group;
            if (bar == std::string::npos)
                return;
            usleep(FRAME_WAIT_US);
            from = bar + 1;
        }
    }

    // SIGTERM ends the game through its shut-down, which writes the config.
    static void quit(GameProcess &game)
    {
        ASSERT_GT(game.pid, 0);
        std::filesystem::remove(game.home + "config");
        kill(game.pid, SIGTERM);
        EXPECT_EQ(game.wait_exit(), 0) << game.errors();
        EXPECT_NE(read_text_file(game.home + "config").find("xres=480\n"), std::string::npos)
            << "the settings were written at the end";
    }
};

size_t count_of(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

TEST_F(RaceServerRun, TwoGamesRaceEachOtherThroughTheServer)
{
    server.start(dir.path, data, {"--riders", "2", "--gather", "60", "--gate-delay", "1", "--laps",
                                  "3"});
    // Bruno joins first and takes the middle gate; Alice's is the next one out, on the side a bike
    // at full throttle drifts to, so that riding straight on she never meets his bike.
    games[1].start({"--debug", "--connect", address()});
    ASSERT_TRUE(server.wait_for("Bruno joined in slot 0")) << server.log();
    games[0].start({"--debug", "--connect", address()});
    ASSERT_TRUE(server.wait_for("Race 1 started on rabbithill with 2 riders"))
        << server.log();
    const int alice = 1, bruno = 0;
    EXPECT_NE(server.log().find("Alice joined in slot 1"), std::string::npos) << server.log();

    for (int i = 0; i < 2; i++) {
        GameProcess &game = games[i];
        int other = i == 0 ? bruno : alice;
        ASSERT_TRUE(game.wait_for_log("3 laps\n")) << game.log();
        EXPECT_TRUE(game.wait_for_log("First state of rider " + std::to_string(other) + " at tick "))
            << game.log();
    }
    // The server's chat tells everyone who joins, the newcomer too.
    for (GameProcess &game : games)
        EXPECT_TRUE(game.wait_for_log("Alice joined\n")) << game.log();

    // Alice rides straight through the first timing gate; Bruno's standings get her time.
    // She opens the throttle once her gate drops (leaning on a raised gate would hold her back
    // for a second) and holds it until the server has her time, however slowly this machine runs.
    ASSERT_TRUE(games[0].wait_for_log("Starting gates drop at tick ")) << games[0].log();
    ASSERT_EQ(test_display_run((xdotool(games[0]) + "keydown x").c_str()), 0);
    EXPECT_TRUE(server.wait_for("Alice passed gate 0 at tick", nullptr, 90000))
        << games[0].log() << server.log();
    ASSERT_EQ(test_display_run((xdotool(games[0]) + "keyup x").c_str()), 0);
    EXPECT_TRUE(games[1].wait_for_log("Gate 0 of rider " + std::to_string(alice) + " at tick "))
        << games[1].log();

    // Bruno's chat line from the console goes to both, with his name.
    keys(games[1], "t | h e l l o Return | Escape");
    for (GameProcess &game : games)
        EXPECT_TRUE(game.wait_for_log("] Bruno: hello\n")) << game.log();

    // Alice asks for a restart from the Multiplayer screen: both come back to the gate.
    keys(games[0], "Escape | Down Down Down Down Return | Down Down Return");
    ASSERT_TRUE(server.wait_for("Race 2 started on rabbithill with 2 riders"))
        << server.log();
    for (GameProcess &game : games) {
        EXPECT_TRUE(game.wait_for_log("Alice restarted the race\n")) << game.log();
        for (int waited = 0; waited < 200 && count_of(game.log(), "3 laps\n") < 2; waited++)
            usleep(50000);
        EXPECT_EQ(count_of(game.log(), "3 laps\n"), 2u) << game.log();
    }
    EXPECT_NE(games[0].log().find("Requesting restart\n"), std::string::npos);

    for (GameProcess &game : games)
        quit(game);
    EXPECT_TRUE(server.wait_for("Alice (slot " + std::to_string(alice) + ") left: disconnected"));
    EXPECT_TRUE(server.wait_for("Bruno (slot " + std::to_string(bruno) + ") left: disconnected"));
    EXPECT_EQ(server.stop(), 0);
}

TEST_F(RaceServerRun, AGameRidesThroughTheHostileServersBrokenPackets)
{
    server.start(dir.path, data, {"--hostile", "--gate-delay", "1"});
    GameProcess &game = games[0];
    game.start({"--debug", "--connect", address()});
    ASSERT_TRUE(server.wait_for("Race 1 started on rabbithill with 1 rider"))
        << server.log();
    ASSERT_TRUE(game.wait_for_log("3 laps\n")) << game.log();
    usleep(3 * FRAME_WAIT_US); // racing under a stream of broken packets
    std::string log = game.log();
    for (const char *dropped : {"Dropped a short packet of type ", "Dropped a welcome packet for slot",
                                "Dropped a start packet for slot", "State packet too small"})
        EXPECT_NE(log.find(dropped), std::string::npos) << dropped << "\n" << log;
    EXPECT_EQ(waitpid(game.pid, nullptr, WNOHANG), 0) << "the game still runs";
    quit(game);
    EXPECT_TRUE(server.wait_for("Alice (slot 0) left: disconnected"))
        << server.log();
}

} // namespace
