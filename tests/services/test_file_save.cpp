// Saves over an older file: the new bytes only replace it whole; any failure, even a kill
// mid-write, leaves the old file as it was and is logged.
#include "platform/kova.h"
#include "platform/kova_test.h"
#include "services/files/file_layer.h"
#include "services/files/file_save.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char OLD[] = "old contents, all of them\n";

struct FileSave : ::testing::Test {
    ScratchDir dir;
    std::string path = dir.file("results.txt");
    void SetUp() override
    {
        kova_base_reset();
        kova_log_naming(("KOVA_LOGFILE=" + dir.file("log.txt")).c_str());
        write_text_file(path, OLD);
    }
    void TearDown() override { kova_base_reset(); }
    std::string log_text() const { return read_text_file(dir.file("log.txt")); }
    bool temp_left() const { return std::filesystem::exists(path + ".tmp"); }
};

// The writer's bytes, as many as asked; 1 when all went to the stream.
int write_bytes(Stream *out, size_t count)
{
    std::string block(4096, 'n');
    int ok = 1;
    for (size_t done = 0; done < count && ok; done += block.size())
        ok = file_write(out, block.data(), block.size()) == block.size();
    return ok;
}

TEST_F(FileSave, ReplacesTheFileWhole)
{
    Stream *out = file_save_open(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(read_text_file(path), OLD) << "the old file stays until the save is whole";
    ASSERT_GT(file_puts(out, "new\n"), 0);
    EXPECT_EQ(file_save_close(out, 1), 1);
    EXPECT_EQ(read_text_file(path), "new\n");
    EXPECT_FALSE(temp_left());

    // A first save, with no older file, works the same.
    std::string fresh = dir.file("fresh.txt");
    out = file_save_open(fresh.c_str(), "w");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(file_save_close(out, file_puts(out, "x") > 0), 1);
    EXPECT_EQ(read_text_file(fresh), "x");
}

TEST_F(FileSave, FailuresKeepTheOldFileAndAreLogged)
{
    // The writer gives up: nothing of its bytes replaces the file.
    Stream *out = file_save_open(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    file_puts(out, "half");
    EXPECT_EQ(file_save_close(out, 0), 0);
    EXPECT_EQ(read_text_file(path), OLD);
    EXPECT_FALSE(temp_left());
    EXPECT_NE(log_text().find("Error writing '" + path + "'"), std::string::npos) << log_text();

    // A folder where the temporary must go.
    std::filesystem::create_directory(path + ".tmp");
    EXPECT_EQ(file_save_open(path.c_str(), "wb"), nullptr);
    EXPECT_EQ(read_text_file(path), OLD);
    EXPECT_NE(log_text().find("Can't write '" + path + "'"), std::string::npos) << log_text();
    std::filesystem::remove(path + ".tmp");

    // No stream at all is a failed save too.
    EXPECT_EQ(file_save_close(nullptr, 1), 0);
}

// A child process runs the save; its exit status says what file_save_close returned.
int in_child(const std::function<int()> &save)
{
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0)
        _exit(save());
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

TEST_F(FileSave, FullFileSizeLimitKeepsTheOldFile)
{
    int status = in_child([&] {
        signal(SIGXFSZ, SIG_IGN); // a write past the limit then fails instead of killing
        struct rlimit limit = {65536, 65536};
        setrlimit(RLIMIT_FSIZE, &limit);
        Stream *out = file_save_open(path.c_str(), "wb");
        if (!out)
            return 2;
        return file_save_close(out, write_bytes(out, 1 << 20));
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save reports its failure";
    EXPECT_EQ(read_text_file(path), OLD);
    EXPECT_FALSE(temp_left());
    EXPECT_NE(log_text().find("Error writing '" + path + "'"), std::string::npos) << log_text();
}

TEST_F(FileSave, KillDuringTheSaveLeavesTheOldFileWhole)
{
    int status = in_child([&] {
        Stream *out = file_save_open(path.c_str(), "wb");
        if (!out)
            return 2;
        write_bytes(out, 1 << 18);
        file_flush(out);
        raise(SIGKILL);
        return 3;
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(read_text_file(path), OLD);

    // The next save takes the left-over temporary's place.
    Stream *out = file_save_open(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(file_save_close(out, file_puts(out, "after\n") > 0), 1);
    EXPECT_EQ(read_text_file(path), "after\n");
    EXPECT_FALSE(temp_left());
}

} // namespace
