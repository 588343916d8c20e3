// The config file, the stability presets and the skin lists: what is written comes back, what
// does not fit is skipped without losing the rest, a failed write keeps the old file, the preset
// levels give their aid values, and skins are listed from a data folder.
#include "services/files/file_layer.h"
#include "platform/kova.h"
#include "services/files/file_test.h"
#include "shell/config.h"
#include "shell/frame_loop.h"
#include "shell/hud.h"
#include "shell/menu.h"
#include "shell/scene.h"
#include "shell/screen_capture.h"
#include "shell/settings.h"
#include "shell/skins.h"
#include "shell/stability.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits.h>
#include <sstream>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A data folder named by RK_HOME and a home folder, both in scratch space; the settings as
// start-up leaves them before it reads the file.
class Config : public ::testing::Test {
protected:
    ScratchDir dir;
    std::string data, home;

    void SetUp() override
    {
        // The closing slash is needed, because put and the tests append file names directly. The
        // same holds for home.
        data = dir.path + "/data/";
        // This must be the folder the program derives from XDG_DATA_HOME, because the tests write
        // and read the config file there directly.
        home = dir.path + "/xdg/Ruttmark/";
        fs::create_directories(data);
        setenv("RK_HOME", data.c_str(), 1);
        setenv("XDG_DATA_HOME", (dir.path + "/xdg").c_str(), 1);
        // The reset follows both setenv calls, so that the file layer starts afresh with this
        // test's folders. TearDown resets it again, so that the next test does not go on with
        // them.
        file_layer_reset();
    }
    void TearDown() override { file_layer_reset(); }

    // Makes a data file together with its folders. The contents may stay empty because skins are
    // listed by file name. Call it before start_up, which builds the lists.
    void put(const std::string &name, const std::string &bytes = "")
    {
        fs::create_directories(fs::path(data + name).parent_path());
        write_text_file(data + name, bytes);
    }

    void start_up()
    {
        // The machine's display has no say: the list holds the two fixed entries.
        const DisplayMode no_modes[] = {{0, 0, 0}};
        // The entry of zeros ends the list, so this display offers no modes of its own.
        menu_list_video_modes_from(no_modes);
        // The aid values are derived from the stability setting, as they would be before a file
        // overrides any of them.
        bike_options_from_stability((int)settings.stability.value);
        menu_list_skin_choices();
    }

    // Replaces the config file and applies it to the current settings. A setting the text does not
    // name keeps the value it has now, so tests put back what they want to compare.
    void read_text(const std::string &text)
    {
        fs::create_directories(home);
        write_text_file(home + "config", text);
        config_read();
    }

    std::string written()
    {
        config_write();
        return read_text_file(home + "config");
    }
};

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> names(const GrowArray &list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.count; i++) {
        // The list holds untyped storage, read here as an array of C strings. Null entries occur,
        // as the path of the default skin is null, and a std::string cannot be built from one.
        const char *text = ((const char *const *)list.items)[i];
        out.push_back(text ? text : "(null)");
    }
    return out;
}

// Every kind of record away from its default, stored in a file: the values start-up left
// come back from the file, and the file written again is the same.
TEST_F(Config, EverySettingWrittenComesBackTheSame)
{
    // Each of these files gives a skin list a second entry, so that index 1 exists for the rider
    // and for the av125.
    put("skins/rider_body-red.png");
    put("skins/av125-green.png");
    start_up();
    std::string defaults = written();
    std::vector<std::string> lines = lines_of(defaults);
    ASSERT_EQ(lines.size(), 157u);
    EXPECT_EQ(lines.front(), "xres=640");
    EXPECT_EQ(lines.back(), "screenshot_key=(k)s");
    for (const std::string &line : lines)
        EXPECT_NE(line.find('='), std::string::npos) << line;
    read_text(defaults);
    // Reading the defaults back must change nothing, which is checked before any value is edited.
    EXPECT_EQ(written(), defaults);

    // This copies the records but not the texts they point at, nor the variables outside the
    // structure. Those are put back one by one further down.
    const Settings saved = settings;
    xres = 1024;
    draw_fps = 1;
    billboard_lookahead = 3;
    settings.laps.value = 12;
    settings.fov.value = 90.5;
    settings.rider_mass_distribution.value = 0.47;
    settings.skill.index = 2;
    // Slots 0 and 39 are the two ends of the line-up.
    settings.slot[0].index = 4;
    settings.slot[39].index = 1;
    settings.video_mode.index = 1;
    settings.rider_texture.index = 1;
    ASSERT_TRUE(widget_choice_set_by_name(&settings.bike, "av125"));
    // The skin list belongs to the chosen bike, so it is listed again after the bike changes and
    // before an index into it is set.
    menu_list_bike_skins();
    settings.bike_texture.index = 1;
    // The value itself holds an equals sign, so a line must be split at its first one only.
    widget_text_set(&settings.name, "Ann = Tester");
    widget_text_set(&settings.server_name, "");
    snprintf(server_history[2], SERVER_HISTORY_LINE_SIZE, "race.example.org");
    // The two forms of a binding are a range with an axis name, and (k) with a key name.
    ASSERT_TRUE(config_parse_binding(&settings.throttle_key, "(0.0625,0.9375)joystick-z"));
    ASSERT_TRUE(config_parse_binding(&settings.left_key, "(k)keypad 4"));
    settings.pause_key.key_name = nullptr; // unbound: no line, so the default stays
    std::string edited = written();
    EXPECT_EQ(edited.find("pause_key="), std::string::npos);

    settings = saved;
    // The restored records hold the old bike, so the lists are built again to match it before the
    // file is read.
    menu_list_skin_choices();
    widget_text_set(&settings.name, "Rider");
    widget_text_set(&settings.server_name, "localhost");
    server_history[2][0] = '\0';
    xres = 640;
    draw_fps = 0;
    billboard_lookahead = 8;
    read_text(edited);
    // The file chose the av125, so reading it has built that bike's list: the default and green.
    EXPECT_EQ(settings.bike_texture.count, 2);
    EXPECT_STREQ(settings.throttle_key.axis_name, "joystick-z");
    // A control is bound to an axis or to a key. Reading the axis has cleared the default key.
    EXPECT_EQ(settings.throttle_key.key_name, nullptr);
    EXPECT_STREQ(settings.pause_key.key_name, "pause");
    // The default came back because the file has no line for this key. It is unbound again so that
    // the second file can equal the first.
    settings.pause_key.key_name = nullptr;
    EXPECT_EQ(written(), edited);
}

// Stability is read after the two settings written before it and rewrites them.
TEST_F(Config, StabilityRewritesLevelingAndRollDampingWrittenBeforeIt)
{
    start_up();
    settings.stability.value = 30;
    settings.leveling.value = 33;
    settings.roll_damping.value = 44;
    settings.roll_limit_angle.value = 99;
    std::string text = written();
    read_text(text);
    EXPECT_EQ(settings.leveling.value, 20);
    EXPECT_EQ(settings.roll_damping.value, 55);
    // The preset for 30 sets 45 here, but the file's own line for the roll limit angle comes after
    // stability and wins.
    EXPECT_EQ(settings.roll_limit_angle.value, 99);
    EXPECT_EQ(settings.roll_limit_factor.value, 32); // stored at level 5, not the preset's 7.5
}

TEST_F(Config, SkipsWhatDoesNotFitAndReadsTheRest)
{
    start_up();
    // The comment line is 5 + 1018 = 1023 characters long when "fov" begins. A reader that takes
    // 1023 characters at a time would see "fov=20" as a line of its own.
    std::string overlong = "note=" + std::string(1018, 'a') + "fov=20\n"; // 1023 before "fov"
    // One text holds the good and the bad lines mixed, so each good line also shows that reading
    // went on after a bad one. The garbage line is given with its length of 11 because it contains
    // a zero byte, which would end a C string early.
    read_text(std::string("fov=500\n") +
              "volume=nan\nvolume=inf\nmodel_detail=1e999\nground_detail=abc\n"
              "laps=7\nLaps=9\nminutes =9\nno equals sign\nunknown_key=5\n"
              "ground_texture_distance=5\n" + overlong +
              "xres=99999999999\nyres=-5\ndraw_fps=  +0003\nspy=-2147483648\n"
              "billboard_optimize_lookahead=2147483648\ndraw_time=-2147483649\n"
              "bike=bk250f\nskill=Nonsense\nrecord=Yes\r\n"
              "name=" + std::string(100, 'n') + "\n"
              "slot05=Robot\nslot7=Human\nslot40=Robot\n"
              "server_name_hist03=race.example.org\r\n"
              "server_name_hist04=" + std::string(128, 'h') + "\n" +
              std::string("\xff\0\x01garbage\n", 11) +
              "left_key=(k)left\nright_key=q\nupshift_key= (k)w\n"
              "throttle_key=(-0.0625,-0.9375)joystick-y\n"
              "clutch_key=(0.5,0.5)pot\nrear_brake_key=(1e999,1)pot\n"
              "video_mode=Windowed\nvideo_mode=1024x768\n"
              "stability=30\nroll_damping=61\n"
              "hide_rider=Yes");

    // 500 is brought down to the upper limit, and the tail of the overlong line has not set 20.
    EXPECT_EQ(settings.fov.value, 170);
    // Neither nan nor inf is taken as a number. Likewise 1e999, which is too large for a double,
    // and abc leave the two detail settings below as they were.
    EXPECT_EQ(settings.volume.value, 10);
    EXPECT_EQ(settings.model_detail.value, 50);
    EXPECT_EQ(settings.ground_detail.value, 50);
    // Names must match exactly: "Laps" with a capital is not "laps", and "minutes " with a space
    // before the equals sign is unknown too.
    EXPECT_EQ(settings.laps.value, 7);
    EXPECT_EQ(settings.minutes.value, 0);
    // A size that does not fit an int, or a negative one, is skipped rather than limited.
    EXPECT_EQ(xres, 640);
    EXPECT_EQ(yres, 480);
    // Leading spaces, a plus sign and leading zeros are accepted in a whole number.
    EXPECT_EQ(draw_fps, 3);
    // The smallest int is still accepted, while one more than the largest and one less than the
    // smallest are skipped in the two lines below.
    EXPECT_EQ(spy_mode, INT_MIN);
    EXPECT_EQ(billboard_lookahead, 8);
    EXPECT_EQ(draw_time, 0);
    // The file may leave out the year in brackets that is part of the choice's full name.
    EXPECT_STREQ(settings.bike.choices[settings.bike.index], "bk250f(2008)");
    EXPECT_EQ(settings.skill.index, 0);
    // The carriage return before the line end is not part of the value.
    EXPECT_EQ(settings.record.index, 1);
    // A rider name that is too long is cut to its limit. An overlong server history line, checked
    // below, is dropped whole instead.
    EXPECT_EQ(std::string(settings.name.buffer), std::string(RIDER_NAME_LENGTH, 'n'));
    // Slot numbers have two digits: "slot05" is read and "slot7" is not. "slot40" names a slot
    // beyond the last, 39.
    EXPECT_EQ(settings.slot[5].index, 2);
    EXPECT_EQ(settings.slot[7].index, 0);
    EXPECT_STREQ(server_history[3], "race.example.org");
    EXPECT_STREQ(server_history[4], "");
    // A key may be written with (k), without it, or after a leading space.
    EXPECT_STREQ(settings.left_key.key_name, "left");
    EXPECT_STREQ(settings.right_key.key_name, "q");
    EXPECT_STREQ(settings.upshift_key.key_name, "w");
    EXPECT_EQ(settings.throttle_key.key_name, nullptr);
    EXPECT_STREQ(settings.throttle_key.axis_name, "joystick-y");
    // The range may run downwards from a negative start, so the two ends are kept in the order
    // given.
    EXPECT_EQ(settings.throttle_key.axis_min, -0.0625f);
    EXPECT_EQ(settings.throttle_key.axis_max, -0.9375f);
    // A range whose ends are equal is refused, as is one with an infinite end, so the clutch and
    // the rear brake keep their default keys.
    EXPECT_STREQ(settings.clutch_key.key_name, "z");
    EXPECT_STREQ(settings.rear_brake_key.key_name, "v");
    // Only the two fixed entries are listed here, so 1024x768 is not offered and the earlier
    // Windowed stays.
    EXPECT_EQ(settings.video_mode.index, 1);
    EXPECT_EQ(settings.leveling.value, 20);
    EXPECT_EQ(settings.roll_limit_factor.value, 7.5);
    // The preset for 30 gave 55, but this setting's line comes after the stability line and so has
    // the last word.
    EXPECT_EQ(settings.roll_damping.value, 61);
    // The last line has no line end and is still read.
    EXPECT_EQ(settings.hide_rider.index, 1);
}

// The display's modes of its first mode's depth follow the two fixed entries; the file's mode is
// taken only when the display offers it.
TEST_F(Config, VideoModesOfTheFirstDepthAndTheFileKeepsOnlyAnOfferedOne)
{
    // The first mode has a depth of 32, so the 16-bit 800x600 is left out. The zeros end the list.
    const DisplayMode modes[] = {{1024, 768, 32}, {800, 600, 16}, {640, 480, 32}, {0, 0, 0}};
    menu_list_video_modes_from(modes);
    std::vector<std::string> choices;
    for (int i = 0; i < settings.video_mode.count; i++)
        choices.push_back(settings.video_mode.choices[i]);
    EXPECT_EQ(choices, (std::vector<std::string>{"Default Fullscreen", "Windowed", "1024x768",
                                                 "640x480"}));
    // The sizes run parallel to the choices. The two fixed entries have no size of their own and
    // hold zeros.
    const int32_t sizes[4][2] = {{0, 0}, {0, 0}, {1024, 768}, {640, 480}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(video_mode_sizes[i][0], sizes[i][0]) << i;
        EXPECT_EQ(video_mode_sizes[i][1], sizes[i][1]) << i;
    }

    SettingChoice saved = settings.video_mode;
    read_text("video_mode=640x480\n");
    EXPECT_EQ(settings.video_mode.index, 3);
    // Moved away from 3 first, so that an index still at 0 afterwards shows that the line was
    // refused.
    settings.video_mode.index = 0;
    read_text("video_mode=800x600\n"); // another depth than the list's
    EXPECT_EQ(settings.video_mode.index, 0);
    settings.video_mode = saved;

    const DisplayMode none[] = {{0, 0, 0}};
    // Listing again returns the choices and their count to the two fixed entries. The saved index
    // is set last, once the list is final.
    menu_list_video_modes_from(none);
    EXPECT_EQ(settings.video_mode.count, 2);
    settings.video_mode.index = saved.index;
}

TEST_F(Config, FailedWriteKeepsTheOldFile)
{
    start_up();
    fs::create_directories(home);
    write_text_file(home + "config", "fov=42.000000\n");
    settings.fov.value = 99;
    // The new file is written under this temporary name first, so the link makes that write fail
    // without touching the real config.
    fs::create_symlink("/dev/full", home + "config.tmp"); // every write fails: the disk is full
    config_write();
    EXPECT_EQ(read_text_file(home + "config"), "fov=42.000000\n");
    // The failed write also removed its temporary file. Otherwise the second write would go
    // through the link and fail as well.
    EXPECT_FALSE(fs::is_symlink(home + "config.tmp"));

    config_write();
    // The leading line break makes sure that the whole name is matched from the start of a line.
    EXPECT_NE(read_text_file(home + "config").find("\nfov=99.000000\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(home + "config.tmp"));
}

TEST(Stability, LevelsGiveTheirAidValues)
{
    // The order here is the order of the twelve values in each case below.
    SettingNumber *const rows[] = {
        &settings.leveling,           &settings.roll_damping,       &settings.roll_limit_angle,
        &settings.roll_limit_factor,  &settings.steering_damping,   &settings.steering_strength,
        &settings.direct_steering,    &settings.max_steering_force, &settings.slow_damping_speed,
        &settings.slow_damping_factor, &settings.land_damping_falloff, &settings.land_damping_factor,
    };
    // The level is what the function returns, and it is coarser than the stability: 90 and 100
    // both give level 4, yet their roll damping is 77.5 and 80. Stability below 0 acts as 0 and
    // above 100 as 100, as the rows for -10 and 150 show.
    struct Case {
        int stability, level;
        double values[12];
    } cases[] = {
        {0, 0, {20, 40, 90, 0, 45, 75, 1, 400, 40, 1, 0, 1}},
        {-10, 0, {20, 40, 90, 0, 45, 75, 1, 400, 40, 1, 0, 1}},
        {30, 1, {20, 55, 45, 7.5, 45, 75, 1, 400, 40, 1.25, 0.1875, 1.75}},
        {50, 2, {20, 65, 42.5, 21, 45, 75, 1, 400, 40, 1.75, 0.25, 2}},
        {90, 4, {20, 77.5, 35, 32, 45, 75, 0.5, 400, 40, 2, 0.25, 2}},
        {100, 4, {20, 80, 35, 32, 45, 75, 0, 400, 40, 2, 0.25, 2}},
        {150, 4, {20, 80, 35, 32, 45, 75, 0, 400, 40, 2, 0.25, 2}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(bike_options_from_stability(c.stability), c.level) << c.stability;
        for (int i = 0; i < 12; i++)
            EXPECT_DOUBLE_EQ(rows[i]->value, c.values[i]) << c.stability << " " << rows[i]->label;
    }
}

// Full paths decide the order, normal and specular maps are no skins, and the bike's list
// follows the chosen bike, also when the file picks another one.
TEST_F(Config, SkinListsComeFromTheDataFiles)
{
    // Nothing stands between the dash and the extension, so this skin has an empty name and is
    // still listed.
    put("rider_body-.png");
    put("skins/a/rider_body-red.png");
    put("skins/a/rider_body-red_norm.png");
    put("skins/a/rider_body-red_spec.png");
    put("skins/b/rider_body-blue.png");
    put("skins/b/rider_body-gold.jpg");
    // The prefix must begin the file name, not merely occur in it, so this file is left out, as is
    // the .jpg above.
    put("skins/b/xrider_body-x.png");
    put("skins/rider_head-white.png");
    put("av250-blue.png");
    put("bikes/av125-green.png");
    put("wheels-black.png");
    start_up();

    // The default comes first, and the others follow by path: "rider_body-.png" sorts before
    // "skins/a", and that before "skins/b". Sorting by skin name would put blue before red.
    EXPECT_EQ(names(rider_skin_names), (std::vector<std::string>{"default", "", "red", "blue"}));
    EXPECT_EQ(names(rider_skin_paths),
              (std::vector<std::string>{"(null)", "@rider_body-.png", "@skins/a/rider_body-red.png",
                                        "@skins/b/rider_body-blue.png"}));
    EXPECT_EQ(settings.rider_texture.count, 4);
    // The setting points into the list's own storage, so it has to be set again whenever the list
    // is rebuilt.
    EXPECT_EQ(settings.rider_texture.choices, (const char *const *)rider_skin_names.items);
    EXPECT_EQ(names(helmet_skin_names), (std::vector<std::string>{"default", "white"}));
    EXPECT_EQ(names(wheel_skin_paths), (std::vector<std::string>{"(null)", "@wheels-black.png"}));
    EXPECT_EQ(names(bike_skin_names), (std::vector<std::string>{"default", "blue"}));

    settings.bike_texture.index = 1;
    read_text("bike=av125\n");
    EXPECT_EQ(names(bike_skin_names), (std::vector<std::string>{"default", "green"}));
    EXPECT_EQ(names(bike_skin_paths), (std::vector<std::string>{"(null)", "@bikes/av125-green.png"}));
    // Index 1 meant blue of the previous bike. The new list has no blue, so the choice falls back
    // to the default instead of silently becoming green.
    EXPECT_EQ(settings.bike_texture.index, 0);
    EXPECT_EQ(settings.bike_texture.count, 2);
    // An unknown bike leaves the av125 chosen, so its list still holds green for the next line to
    // find.
    read_text("bike=no such bike\nbike_texture=green\n");
    EXPECT_EQ(settings.bike_texture.index, 1);
}

// A skin name from elsewhere (a race server) is taken only when a list would hold it.
TEST_F(Config, SkinNamesAreCheckedAgainstTheDataFiles)
{
    put("skins/a/rider_body-red.png");
    put("skins/a/rider_body-red_norm.png");
    put("bikes/av125-green.png");
    start_up();
    struct Case {
        const char *path, *prefix;
        int listed;
    };
    // A listed path begins with @, names an existing file and has the prefix at the start of its
    // file name. An empty or null path is answered with 0.
    const Case cases[] = {
        {"@skins/a/rider_body-red.png", rider_skin_prefix, 1},
        {"@skins/a/rider_body-red_norm.png", rider_skin_prefix, 0},
        {"@skins/a/rider_body-green.png", rider_skin_prefix, 0}, // no such file
        {"skins/a/rider_body-red.png", rider_skin_prefix, 0},    // not a game file name
        {"@bikes/av125-green.png", "av125-", 1},
        {"@bikes/av125-green.png", helmet_skin_prefix, 0},
        {"@../rider_body-red.png", rider_skin_prefix, 0},
        {"", rider_skin_prefix, 0},
        {nullptr, rider_skin_prefix, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(skin_is_listed(c.path, c.prefix), c.listed) << (c.path ? c.path : "null");
}

TEST_F(Config, WithoutSkinFilesEveryChoiceOffersDefault)
{
    // The data folder holds a file that is no skin, so the lists are not short merely because the
    // folder is empty.
    put("rabbithill/terrain.hf");
    start_up();
    for (const SettingChoice *choice : {&settings.rider_texture, &settings.head_texture,
                                        &settings.bike_texture, &settings.wheel_texture}) {
        ASSERT_EQ(choice->count, 1) << choice->label;
        EXPECT_STREQ(choice->choices[0], "default");
        // With one entry, the only valid index is 0.
        EXPECT_EQ(choice->index, 0);
    }
}

} // namespace
