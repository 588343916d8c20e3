// The file layer: search folders, "@" names, archives, backups, renames and the data check.
#include "platform/kova_test.h"
#include "services/files/file_layer.h"
#include "services/files/file_test.h"
#include "tests/services/file_fixtures.h"
#include "tests/support/test_files.h"
#include "tools/sample_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdlib.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A home folder below XDG_DATA_HOME and a data folder named by RK_HOME, both in scratch space.
class FileLayer : public ::testing::Test {
protected:
    ScratchDir dir;
    // Both folder names end in a slash, so tests append file names to them directly.
    std::string home;
    std::string data;

    void SetUp() override
    {
        // The environment is set before the reset, after which the layer works out its folders
        // again. Only the data folder is created here; the home folder is left for the layer or
        // put_file to make.
        setenv("XDG_DATA_HOME", (dir.path + "/xdg").c_str(), 1);
        setenv("RK_HOME", (dir.path + "/data").c_str(), 1);
        home = dir.path + "/xdg/Ruttmark/";
        data = dir.path + "/data/";
        fs::create_directories(data);
        file_layer_reset();
    }

    // Keeps the folders and index of this scratch space from reaching the next test.
    void TearDown() override { file_layer_reset(); }

    // What a read of name gives, with the index built afresh.
    std::string read(const char *name)
    {
        file_layer_reset();
        Stream *s = file_open(name, "rb");
        if (!s)
            return "<none>";
        std::string text = read_rest(s);
        file_close(s);
        return text;
    }

    // The mode goes to file_open unchanged, so "~w" can ask for a backup. A failed open ends only
    // this helper; the calling test runs on.
    void write(const char *name, const char *mode, const std::string &text)
    {
        Stream *s = file_open(name, mode);
        ASSERT_NE(s, nullptr) << name;
        file_write(s, text.data(), text.size());
        file_close(s);
    }

    // Unlike read, this does not reset the layer, so a test that changes files after a lookup must
    // reset it first. The list ends at a null pointer.
    std::vector<std::string> listed()
    {
        std::vector<std::string> names;
        for (const char *const *n = file_list(); *n; n++)
            names.push_back(*n);
        return names;
    }
};

TEST_F(FileLayer, SearchFoldersFollowTheEnvironment)
{
    EXPECT_STREQ(file_search_folder(0), home.c_str());
    EXPECT_STREQ(file_search_folder(1), data.c_str());
    EXPECT_EQ(file_search_folder(2), nullptr);

    char exe[4096] = {};
    // readlink does not terminate its result; the zeroed buffer and the byte held back do.
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    std::string exe_folder = fs::path(exe).parent_path().string() + "/";
    std::string saved_home = getenv("HOME") ? getenv("HOME") : "";

    // A relative XDG_DATA_HOME is ignored; an empty RK_HOME names no folder.
    setenv("XDG_DATA_HOME", "relative", 1);
    // The doubled slash and the trailing backslash must both come out as single slashes in the
    // folder name.
    setenv("HOME", (dir.path + "//user\\").c_str(), 1);
    setenv("RK_HOME", "", 1);
    file_layer_reset();
    EXPECT_EQ(std::string(file_search_folder(0)), dir.path + "/user/.local/share/Ruttmark/");
    // With no folder named by RK_HOME, the program's own folder serves as the data folder.
    EXPECT_EQ(std::string(file_search_folder(1)), exe_folder);

    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    file_layer_reset();
    // With neither variable set, the program's folder takes the home place as well, and it is
    // listed once rather than twice.
    EXPECT_EQ(std::string(file_search_folder(0)), exe_folder);
    EXPECT_EQ(file_search_folder(1), nullptr);
    // The process is shared with other tests, so HOME is put back.
    setenv("HOME", saved_home.c_str(), 1);
}

TEST_F(FileLayer, JoinedPathsUseOneKindOfSeparator)
{
    // Runs of either separator shrink to one slash, also where the parts meet: the second case has
    // two slashes on each side of the seam and keeps one. An empty part adds no separator.
    struct Case {
        const char *a, *b, *joined;
    } cases[] = {
        {"a/", "b", "a/b"},
        {"a\\\\b//", "//c\\d", "a/b/c/d"},
        {"", "", ""},
        {"/x", "", "/x"},
    };
    for (const Case &c : cases) {
        char *joined = file_join_path(c.a, c.b);
        EXPECT_STREQ(joined, c.joined);
        // The joined path is allocated for the caller, who frees it.
        free(joined);
    }
    EXPECT_EQ(file_join_path(nullptr, "b"), nullptr);
    EXPECT_EQ(file_join_path("a", nullptr), nullptr);
}

TEST_F(FileLayer, ReadsTryHomeThenDataThenArchivesAlsoGzipped)
{
    put_file(home + "x.png", "home");
    put_file(home + "x.png.gz", gzip_member("home gz"));
    put_file(data + "x.png", "data");
    put_file(data + "x.png.gz", gzip_member("data gz"));
    // An archive is text lines of size and name, a line with "-", then the members' bytes; 7 is
    // the length of "archive". The capitals in the name show that members are matched ignoring
    // case.
    std::string archive = "7 X.PNG\n-\narchive";
    put_file(data + "pack.nrx", archive);

    const char *order[] = {"home", "home gz", "data", "data gz", "archive"};
    const std::string files[] = {home + "x.png", home + "x.png.gz", data + "x.png",
                                 data + "x.png.gz", data + "pack.nrx"};
    // Each round removes the file that just won, so the next source in the order shows through.
    // The two arrays must therefore stay in step.
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(read("@x.png"), order[i]);
        fs::remove(files[i]);
    }
    EXPECT_EQ(read("@x.png"), "<none>");

    // Names in the folders are found ignoring case through the index.
    put_file(data + "Sub/Mixed.TXT", "mixed");
    EXPECT_EQ(read("@sub/mixed.txt"), "mixed");
}

TEST_F(FileLayer, WritesLandInTheHomeFolderAndMakeIt)
{
    put_file(data + "config", "data config");
    // The data folder already has this name, yet the write goes to home and leaves that copy as it
    // was.
    write("@config", "w", "home config");
    EXPECT_EQ(read_text_file(home + "config"), "home config");
    EXPECT_EQ(read_text_file(data + "config"), "data config");
    EXPECT_EQ(read("@config"), "home config");

    write("@demos/deep/one.rkdemo", "wb", "demo");
    EXPECT_EQ(read_text_file(home + "demos/deep/one.rkdemo"), "demo");
}

TEST_F(FileLayer, ArchiveMembersFollowTheHeader)
{
    // Members lie one after another in header order: the first 5 bytes are a.txt, the next 3 are
    // b/c.txt.
    put_file(data + "m.nrx", "5 a.txt\n3 b/c.txt\n-\nAAAAABBB");
    std::string inner = gzip_member("inflated member");
    // The doubled slash in the listed name is reduced, so the member answers to d/e.txt. The gzip
    // member can be asked for in two ways: without .gz it is inflated, with .gz its bytes come as
    // stored.
    put_file(data + "n.nrx", "4 d//e.txt\n" + std::to_string(inner.size()) + " z.txt.gz\n-\nDDDD" + inner);

    EXPECT_EQ(read("@a.txt"), "AAAAA");
    EXPECT_EQ(read("@b/c.txt"), "BBB");
    EXPECT_EQ(read("@d/e.txt"), "DDDD");
    EXPECT_EQ(read("@z.txt"), "inflated member");
    EXPECT_EQ(read("@z.txt.gz"), inner);

    // The list is sorted and holds the archives themselves next to their members; the gzip member
    // appears only under its stored name.
    std::vector<std::string> expected = {"a.txt", "b/c.txt", "d/e.txt", "m.nrx", "n.nrx", "z.txt.gz"};
    EXPECT_EQ(listed(), expected);
}

TEST_F(FileLayer, MalformedArchivesAreDroppedWhole)
{
    // Most cases list bad.txt correctly and go wrong elsewhere, so its absence shows that one
    // faulty line drops the entire archive. The two sizes of 2147483647 each fit in 32 bits, but
    // their sum does not; the last case has 4 bytes for a member of 5.
    const std::string cases[] = {
        "5 bad.txt\nabc\n-\nBBBBB",
        "5 bad.txt\n",
        "5 bad.txt\n-",
        "5 bad.txt\n" + std::string(1023, 'x') + "\n-\nBBBBB",
        std::string("5 bad.txt\n3 n") + '\0' + "l.txt\n-\nBBBBBCCC",
        "5 bad.txt\n-3 negative.txt\n-\nBBBBB",
        "5 bad.txt\n9 past-end.txt\n-\nBBBBB",
        "5 bad.txt\n99999999999 huge.txt\n-\nBBBBB",
        "5 bad.txt\n2147483647 a\n2147483647 b\n-\nBBBBB",
        "5 bad.txt\n7\n-\nBBBBBCCCCCCC",
        "5 bad.txt\n2 \n-\nBBBBBCC",
        "5 bad.txt\n-\nBBBB",
    };
    // A second, valid archive shows that a dropped one does not stop the others from being read.
    put_file(data + "later.nrx", "4 good.txt\n-\nGOOD");
    for (const std::string &archive : cases) {
        put_file(data + "bad.nrx", archive);
        EXPECT_EQ(read("@bad.txt"), "<none>") << testing::PrintToString(archive);
        EXPECT_EQ(read("@good.txt"), "GOOD") << testing::PrintToString(archive);
    }
    // Long but acceptable: a line of 1022 characters before its line end.
    put_file(data + "bad.nrx", "5 bad.txt\n1 " + std::string(1020, 'y') + "\n-\nBBBBBC");
    EXPECT_EQ(read("@bad.txt"), "BBBBB");

    fs::remove(data + "bad.nrx");
    // The same kind of content under a capital extension is not taken for an archive.
    put_file(data + "upper.NRX", "5 bad.txt\n-\nBBBBB");
    EXPECT_EQ(read("@bad.txt"), "<none>");
}

TEST_F(FileLayer, NamesThatClimbOutAreRefused)
{
    // This file lies one level above the home folder, exactly where "@../outside.txt" would lead.
    put_file(dir.path + "/xdg/outside.txt", "secret");
    put_file(home + "inside.txt", "inside");
    const char *names[] = {"@../outside.txt", "@sub/../../outside.txt", "@..\\outside.txt",
                           "@/outside.txt", "@\\outside.txt", "@sub/..", "@.."};
    // Each name is tried for reading, writing and both ends of a rename, since every one of these
    // resolves names. Backslashes count as separators, and "@sub/.." is refused although it would
    // not leave the folder.
    for (const char *name : names) {
        EXPECT_EQ(read(name), "<none>") << name;
        EXPECT_EQ(file_open(name, "w"), nullptr) << name;
        EXPECT_EQ(file_rename("@inside.txt", name), 0) << name;
        EXPECT_EQ(file_rename(name, "@moved.txt"), 0) << name;
    }
    EXPECT_EQ(read_text_file(dir.path + "/xdg/outside.txt"), "secret");
    EXPECT_FALSE(fs::exists(home + "moved.txt"));

    // Dots that are not a whole element are ordinary names.
    write("@..dots../x..", "w", "fine");
    EXPECT_EQ(read("@..dots../x.."), "fine");
}

TEST_F(FileLayer, NumberedBackupsKeepTheOldContents)
{
    put_file(home + "f", "old");
    // Number 1 is taken, so the backup of "old" must move on to 2 and leave the first alone.
    put_file(home + "f.~1~", "first");
    write("@f", "~w", "new");
    EXPECT_EQ(read_text_file(home + "f"), "new");
    EXPECT_EQ(read_text_file(home + "f.~1~"), "first");
    EXPECT_EQ(read_text_file(home + "f.~2~"), "old");

    // With no earlier file there is nothing to back up, and no numbered file appears.
    write("@fresh", "~w", "made");
    EXPECT_EQ(read_text_file(home + "fresh"), "made");
    EXPECT_FALSE(fs::exists(home + "fresh.~1~"));
}

TEST_F(FileLayer, GzipStandsInAndFoldersAreNotFiles)
{
    put_file(dir.file("missing.txt.gz"), gzip_member("from the gzip file"));
    // A plain path without "@" falls back to the .gz file too, but only for reading: "r+" finds
    // nothing to update.
    Stream *s = file_open(dir.file("missing.txt").c_str(), "r");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(read_rest(s), "from the gzip file");
    file_close(s);
    EXPECT_EQ(file_open(dir.file("missing.txt").c_str(), "r+"), nullptr);

    put_file(dir.file("broken.txt.gz"), "not gzip at all");
    // Content that is not gzip fails at the open, not at a later read.
    EXPECT_EQ(file_open(dir.file("broken.txt").c_str(), "r"), nullptr);

    fs::create_directories(data + "folder");
    // On Linux the C library opens a folder for reading without complaint, so the layer has to
    // refuse it itself.
    EXPECT_EQ(file_open((data + "folder").c_str(), "r"), nullptr);
    EXPECT_EQ(read("@folder"), "<none>");
}

TEST_F(FileLayer, ScanDoesNotFollowLinksToFolders)
{
    put_file(data + "sub/file.txt", "x");
    // This link points back at the folder that contains it; a scan that followed it would list the
    // same files again under sub/loop. Links to files are listed, and links to nothing are left
    // out.
    fs::create_directory_symlink(data, data + "sub/loop");
    fs::create_symlink(data + "sub/file.txt", data + "link.txt");
    fs::create_symlink(data + "nowhere", data + "dangling.txt");
    std::vector<std::string> expected = {"link.txt", "sub/file.txt"};
    EXPECT_EQ(listed(), expected);
}

TEST_F(FileLayer, RenameAndRemoveResolveEachName)
{
    put_file(home + "a.txt", "a");
    EXPECT_EQ(file_rename("@a.txt", "@b.txt"), 1);
    EXPECT_EQ(read_text_file(home + "b.txt"), "a");
    // Plain paths work on both sides, so a file can leave the home folder this way.
    EXPECT_EQ(file_rename((home + "b.txt").c_str(), dir.file("c.txt").c_str()), 1);
    EXPECT_EQ(read_text_file(dir.file("c.txt")), "a");
    EXPECT_EQ(file_rename("@nothing", "@else"), 0);

    put_file(home + "gone.txt", "g");
    EXPECT_EQ(file_remove("@gone.txt"), 1);
    EXPECT_FALSE(fs::exists(home + "gone.txt"));
    EXPECT_EQ(file_remove("@gone.txt"), 0);
    EXPECT_EQ(file_remove("@../c.txt"), 0);
    EXPECT_EQ(file_remove(dir.file("c.txt").c_str()), 1);
    // The C library's remove would delete an empty folder, so the refusal has to come from the
    // layer.
    fs::create_directories(home + "empty");
    EXPECT_EQ(file_remove("@empty"), 0);
    EXPECT_TRUE(fs::exists(home + "empty"));
}

TEST_F(FileLayer, SampleDataPassesTheCheckAndNamesTheLog)
{
    // With no log named by the environment, the check itself names lastlog.txt in the home folder.
    // The data folder is still empty, hence the 0.
    unsetenv("KOVA_LOGFILE");
    kova_base_reset();
    EXPECT_EQ(file_check_data_folder(), 0);
    EXPECT_NE(read_text_file(home + "lastlog.txt").find("Logfile \"" + home + "lastlog.txt\" opened"),
              std::string::npos);

    ASSERT_EQ(sample_write_all(data.c_str()), 1);
    file_layer_reset();
    EXPECT_EQ(file_check_data_folder(), 1);

    // The same archive in the home folder counts too; a changed one does not.
    fs::rename(data + FILE_CHECK_ARCHIVE, home + FILE_CHECK_ARCHIVE);
    EXPECT_EQ(file_check_data_folder(), 1);
    std::string archive = read_text_file(home + FILE_CHECK_ARCHIVE);
    // Flipping one bit keeps the archive's size, so only a check of its contents can notice the
    // change.
    archive[archive.size() - 2] ^= 1;
    put_file(home + FILE_CHECK_ARCHIVE, archive);
    EXPECT_EQ(file_check_data_folder(), 0);
    kova_base_reset();

    // The rename above took the archive out of the data folder, so it is written again before
    // listing.
    ASSERT_EQ(sample_write_all(data.c_str()), 1);
    file_layer_reset();
    std::vector<std::string> names = listed();
    for (const char *name : {"readme.txt", "rabbithill/desc", "rabbithill/terrain.hf", "zzzz.nrx"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    EXPECT_EQ(read("@rabbithill/desc"), "Rabbit Hill\n");
    EXPECT_NE(read("@readme.txt").find("zzzz.nrx"), std::string::npos);
}

TEST_F(FileLayer, HomeFolderOpensWithoutAShell)
{
    std::string bin = dir.path + "/bin";
    // Stands in for the desktop's opener: it writes its first argument and the argument count to
    // the file named by RK_OPENED.
    put_file(bin + "/xdg-open", "#!/bin/sh\nprintf '%s|%s' \"$1\" \"$#\" > \"$RK_OPENED\"\n");
    fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
    std::string saved_path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (bin + ":" + saved_path).c_str(), 1);
    setenv("RK_OPENED", dir.file("opened").c_str(), 1);
    // A shell would split this name at the space and run the touch, leaving a file called pwned;
    // passed directly, it is just an odd folder name.
    std::string odd = dir.path + "/my data $(touch " + dir.path + "/pwned)";
    setenv("XDG_DATA_HOME", odd.c_str(), 1);
    file_layer_reset();

    file_open_home_folder();
    int status = 0;
    // The opener runs as a child process; without waiting for it, its output might not be written
    // yet.
    ASSERT_GT(waitpid(-1, &status, 0), 0);
    // The "|1" shows that the path, space included, arrived as a single argument.
    EXPECT_EQ(read_text_file(dir.file("opened")), odd + "/Ruttmark|1");
    EXPECT_TRUE(fs::is_directory(odd + "/Ruttmark"));
    EXPECT_FALSE(fs::exists(dir.path + "/pwned"));
    setenv("PATH", saved_path.c_str(), 1);
}

} // namespace
