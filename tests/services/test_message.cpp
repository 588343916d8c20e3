// Posting messages: the ring of 1000 lines, the shown count, expiry and the log file.
#include "platform/kova.h"
#include "platform/kova_test.h"
#include "services/util/message.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <string>

namespace {

// The ring, the game clock and the log file are the process's: each test starts them afresh.
struct Message : ::testing::Test {
    void SetUp() override
    {
        message_log = MessageLog{};
        game_clock = 0;
    }
    // Leaves a clean ring and clock for tests outside this fixture too, since both live as long as
    // the process.
    void TearDown() override
    {
        message_log = MessageLog{};
        game_clock = 0;
    }
};

TEST_F(Message, RingWrapsAfterAThousandLines)
{
    // Messages 0 to 999 fill the ring; message 1000 goes to slot 1000 - 1000 = 0 over the oldest,
    // and the next free slot is 1.
    for (int i = 0; i < 1001; i++) {
        std::string text = "message " + std::to_string(i);
        msg_print(text.c_str());
    }
    EXPECT_STREQ(message_log.lines[0], "message 1000");
    EXPECT_STREQ(message_log.lines[1], "message 1");
    EXPECT_STREQ(message_log.lines[999], "message 999");
    EXPECT_EQ(message_log.next, 1);
}

TEST_F(Message, ShownCountStopsAtFiveAndExpiryFollowsTheGameClock)
{
    // Set before posting because each post takes its expiry from the clock: 10.25 + 2 = 12.25. The
    // sixth message still goes in but leaves the count at 5.
    game_clock = 10.25;
    for (int i = 0; i < 6; i++)
        msg_print("x");
    EXPECT_EQ(message_log.shown, 5);
    EXPECT_DOUBLE_EQ(message_log.expiry, 12.25);
}

TEST_F(Message, LongTextIsCutInTheRingButLoggedWhole)
{
    ScratchDir dir;
    // Drops a setting inherited from the shell, so that the log goes to the scratch file named
    // below.
    unsetenv("KOVA_LOGFILE");
    kova_base_reset();
    std::string path = dir.file("log.txt");
    kova_log_naming(("KOVA_LOGFILE=" + path).c_str());

    std::string text(300, 'y');
    msg_print(text.c_str());
    msg_print("ends in a line feed\n");
    msg_print("100% sure");
    // Of 300 characters the ring keeps 127; the log check below looks for all 300.
    EXPECT_EQ(strlen(message_log.lines[0]), 127u);
    EXPECT_STREQ(message_log.lines[1], "ends in a line feed\n");

    std::string log = read_text_file(path);
    EXPECT_NE(log.find("] " + text + "\n"), std::string::npos);
    // The bracket that opens the next entry follows at once: a message ending in a line feed does
    // not get a second one. The others have theirs added, and the percent sign is logged as plain
    // text.
    EXPECT_NE(log.find("] ends in a line feed\n["), std::string::npos);
    EXPECT_NE(log.find("] 100% sure\n"), std::string::npos);
    // Comes before the scratch folder goes out of scope, while the path the log was given still
    // exists.
    kova_base_reset();
}

} // namespace
