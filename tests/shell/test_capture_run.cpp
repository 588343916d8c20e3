// What the game captures, run as a program under a virtual display: numbered screenshots of the
// frame on the screen, raw video frames on standard output only while a race is shown, and the
// race's sound in blocks of the readback mixer.
#include "services/gfx/image.h"
#include "tests/platform/test_display.h"
#include "tests/shell/game_run.h"
#include "tests/support/test_files.h"
#include "tools/sample_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdlib.h>
#include <string>
#include <string.h>

namespace {

const int WIDTH = 320, HEIGHT = 240;
const std::string VIDEO_HEADER = "P6\n320 240\n255\n";
const size_t VIDEO_RECORD = VIDEO_HEADER.size() + (size_t)WIDTH * HEIGHT * 3;

class CaptureRun : public GameRun {
protected:
    void SetUp() override
    {
        GameRun::SetUp();
        if (!test_display_private())
            GTEST_SKIP() << "no virtual display";
        ASSERT_TRUE(sample_write_all(data.c_str()));
        std::filesystem::create_directories(home);
        write_text_file(home + "config", "video_mode=Windowed\nxres=320\nyres=240\n");
    }

    // Until the main menu is on the screen, so that keys reach a window that shows it.
    void start_and_wait(std::vector<std::string> args)
    {
        args.push_back("--debug");
        start(std::move(args));
        ASSERT_TRUE(wait_for_log("] Menu screen 0 shown\n")) << errors() << log();
    }

    void key(const char *name)
    {
        ASSERT_EQ(test_display_run((std::string("xdotool key ") + name).c_str()), 0) << name;
    }

    void stop()
    {
        ASSERT_EQ(kill(pid, SIGTERM), 0);
        EXPECT_EQ(wait_exit(), 0) << errors();
    }
};

TEST_F(CaptureRun, ScreenshotsNumberOnFromTheHomeFolderAndHoldTheFrame)
{
    write_text_file(home + "screenshot007.png", "an earlier shot");
    output_path = dir.path + "/video.ppm";
    start_and_wait({"--track", "rabbithill", "--record-video"});
    key("Escape"); // the main menu is open over the race at the start
    key("s");
    ASSERT_TRUE(wait_for_log("Saved \"screenshot008.png\"")) << log();
    key("s");
    ASSERT_TRUE(wait_for_log("Saved \"screenshot009.png\"")) << log();
    stop();

    int32_t w = 0, h = 0, channels = 0;
    uint8_t *shot = image_png_read((home + "screenshot008.png").c_str(), &w, &h, &channels);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(w, WIDTH);
    EXPECT_EQ(h, HEIGHT);
    ASSERT_EQ(channels, 3);
    int differing = 0; // the race is on it, not one flat colour
    for (int i = 1; i < w * h; i++)
        differing += memcmp(shot, shot + 3 * i, 3) != 0;
    EXPECT_GT(differing, w * h / 4);

    // The video holds every drawn frame of the race; one of them is the screenshot's, pixel for
    // pixel (the menu was closed, so nothing was drawn over the race after the video frame).
    std::string video = read_text_file(output_path);
    ASSERT_GT(video.size(), 0u);
    ASSERT_EQ(video.size() % VIDEO_RECORD, 0u);
    int matches = 0;
    for (size_t at = 0; at < video.size(); at += VIDEO_RECORD) {
        ASSERT_EQ(video.compare(at, VIDEO_HEADER.size(), VIDEO_HEADER), 0) << at;
        if (memcmp(video.data() + at + VIDEO_HEADER.size(), shot, (size_t)w * h * 3) == 0)
            matches++;
    }
    EXPECT_GE(matches, 1);
    free(shot);
    EXPECT_TRUE(std::filesystem::exists(home + "screenshot009.png"));
}

TEST_F(CaptureRun, AScreenshotThatCannotBeWrittenSaysSoAndUsesUpItsNumber)
{
    write_text_file(home + "screenshot007.png", "an earlier shot");
    // No file can take its place in the home folder, nor in the data folder after it.
    std::filesystem::create_directories(home + "screenshot008.png");
    std::filesystem::create_directories(data + "/screenshot008.png");
    start_and_wait({"--track", "rabbithill"});
    key("Escape");
    key("s");
    ASSERT_TRUE(wait_for_log("Can't save \"screenshot008.png\"")) << log();
    key("s");
    ASSERT_TRUE(wait_for_log("Saved \"screenshot009.png\"")) << log();
    stop();
    EXPECT_EQ(log().find("Saved \"screenshot008.png\""), std::string::npos);
}

TEST_F(CaptureRun, NoVideoFramesOnTheTitleScreen)
{
    output_path = dir.path + "/video.ppm";
    start_and_wait({"--record-video"});
    usleep(500000); // frames of the title screen
    stop();
    EXPECT_EQ(read_text_file(output_path).size(), 0u);
}

TEST_F(CaptureRun, AFullStandardOutputLeavesTheGameRunning)
{
    output_path = "/dev/full";
    start_and_wait({"--track", "rabbithill", "--record-video"});
    usleep(500000); // frames whose writes fail
    ASSERT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << errors();
    stop();
}

TEST_F(CaptureRun, TheRecordedSoundOfARaceIsHeardInWholeBlocks)
{
    std::string audio = dir.path + "/sound.raw";
    start_and_wait({"--track", "rabbithill", "--record-audio", audio, "--nosound"});
    ASSERT_TRUE(wait_for_log("Loading bikes...")) << log();
    // The robots' engines idling on the gate, under the main menu: half a second of race ticks,
    // however slowly this machine runs the game.
    for (int waited = 0; waited < GAME_WAIT_LIMIT_MS; waited += 50) {
        std::error_code error;
        if (std::filesystem::file_size(audio, error) >= 64 * 1380)
            break;
        usleep(50000);
    }
    stop();
    std::string bytes = read_text_file(audio);
    EXPECT_GT(bytes.size(), 0u) << log();
    EXPECT_EQ(bytes.size() % 1380, 0u); // 690 stereo frames a tick
    EXPECT_NE(bytes.find_first_not_of('\x80'), std::string::npos);
    EXPECT_NE(log().find("Opening readback audio...\n"), std::string::npos); // the capture wins
}

} // namespace
