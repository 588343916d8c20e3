// Game controllers and the mouse device: the roll call over SDL's virtual joysticks, names, ids,
// axis names, button events and axis values; no display needed.
#include "platform/kova.h"
#include "platform/kova_test.h"
#include "tests/support/test_files.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// setenv replaces the whole option string, so tests that set other options repeat this entry.
const char *const QUIET = "[messagebox:no]";

// Controllers stay attached for one test; the log and options start fresh in each.
class Devices : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Virtual sticks can be attached only while the joystick subsystem runs. No window is
        // opened here, which lets a test attach its sticks first.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        setenv("KOVA_OPTIONS", QUIET, 1);
        kova_base_reset();
        // The aliases get their own reset, so that joystick-a and the like do not carry over from
        // the sticks of an earlier test.
        kova_aliases_reset();
        // Names the log through the environment; log_lines() reads the same path.
        setenv("KOVA_LOGFILE", dir.file("log.txt").c_str(), 1);
    }
    void TearDown() override
    {
        // The window goes first, while its sticks are still attached; then the test's handles, the
        // virtual devices and the subsystem. A test that frees the window itself must clear the
        // pointer or open another.
        if (window)
            kova_test_window_free(window);
        for (SDL_Joystick *j : handles)
            SDL_JoystickClose(j);
        // Runs from the last index down, because detaching a device shifts the indices after it.
        // Real controllers on the machine are left alone.
        for (int i = SDL_NumJoysticks() - 1; i >= 0; i--)
            if (SDL_JoystickIsVirtual(i))
                SDL_JoystickDetachVirtual(i);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        unsetenv("KOVA_LOGFILE");
        setenv("KOVA_OPTIONS", QUIET, 1);
        kova_base_reset();
    }

    // A virtual stick; the handle lets the test move it.
    SDL_Joystick *attach(const char *name, int axes, int buttons)
    {
        // Zeroed so that the fields not set here, the callbacks among them, are null.
        SDL_VirtualJoystickDesc desc = {};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = (Uint16)axes;
        desc.nbuttons = (Uint16)buttons;
        desc.name = name;
        int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        // A device index holds only until the set of devices changes, so it is turned into a
        // handle straight away.
        SDL_Joystick *j = SDL_JoystickOpen(index);
        EXPECT_NE(j, nullptr) << SDL_GetError();
        // TearDown closes the handle; the caller must not close it.
        handles.push_back(j);
        return j;
    }

    // Sticks are attached before this call, so that the roll call finds them.
    void open_window()
    {
        window = kova_test_window_new();
        ASSERT_NE(window, nullptr);
    }

    // The log's lines without their stamps.
    std::vector<std::string> log_lines()
    {
        std::vector<std::string> lines;
        std::istringstream in(read_text_file(dir.file("log.txt")));
        std::string line;
        while (std::getline(in, line)) {
            size_t end = line.find("] ");
            // A line without a stamp is kept whole here and does not fail the test.
            lines.push_back(end == std::string::npos ? line : line.substr(end + 2));
        }
        return lines;
    }

    // Finds a device of the open window by its exact name; null if there is none.
    InputDevice *device(const char *name)
    {
        for (InputDevice *d = *kova_window_devices(window); d; d = d->next)
            if (std::string(d->name) == name)
                return d;
        return nullptr;
    }

    // Takes events until none is left, so each call also clears the queue for the next check.
    std::vector<InputEvent> events()
    {
        std::vector<InputEvent> got;
        InputEvent e;
        while (kova_event_next_stamped(window, &e.code, &e.down, &e.seconds, &e.microseconds))
            got.push_back(e);
        return got;
    }

    ScratchDir dir;
    PlatformWindow *window = nullptr;
    std::vector<SDL_Joystick *> handles;
};

TEST_F(Devices, TwoSticksOfOneNameGetTheirOwnNamesIdsAndAxes)
{
    attach("Pad Pro 2.0", 2, 4);
    attach("Pad Pro 2.0", 2, 4);
    open_window();

    // Blanks and the dot are dropped from "Pad Pro 2.0", and the second stick of that name gets
    // "#2" so that lookups can tell them apart.
    InputDevice *first = device("PadPro20"), *second = device("PadPro20#2");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first->id, second->id);
    EXPECT_NE(first->id, 0);
    EXPECT_EQ(first->id & 0xffff, 0) << "ids keep the low bits for buttons";
    EXPECT_EQ(first->axis_count, 2);
    EXPECT_EQ(first->button_count, 4);

    std::vector<std::string> names;
    // The list ends with a null pointer.
    for (const char *const *n = kova_axis_names(window); *n; n++)
        names.push_back(*n);
    EXPECT_EQ(names, (std::vector<std::string>{"PadPro20 axis 0", "PadPro20 axis 1",
                                               "PadPro20#2 axis 0", "PadPro20#2 axis 1"}));

    int32_t code = 0;
    ASSERT_TRUE(kova_button_lookup(window, &code, "PadPro20#2.key[3]"));
    // A button code is the device id with the button number in its low 16 bits, which the id
    // leaves zero. Button 3 of the second stick is its id | 3.
    EXPECT_EQ(code, second->id | 3);
    // The "button 3" spelling names the same button as "key[3]".
    EXPECT_TRUE(kova_button_lookup(window, &code, "PadPro20 button 3"));
    EXPECT_EQ(code, first->id | 3);
    // Buttons count from 0, so 3 is the last of four and 4 is refused.
    EXPECT_FALSE(kova_button_lookup(window, &code, "PadPro20.key[4]"));
    EXPECT_STREQ(kova_alias_resolve("joystick-a-x"), "PadPro20.axis[0]")
        << "the first stick of the roll call answers to joystick-a";
    // Alias buttons count from 1, so joystick-b-2 is key[1].
    EXPECT_STREQ(kova_alias_resolve("joystick-b-2"), "PadPro20#2.key[1]");

    // Freed before the log is read, because the "Killing" line is written at that point.
    kova_test_window_free(window);
    // Keeps TearDown from freeing the window a second time.
    window = nullptr;
    std::vector<std::string> log = log_lines(), expected = {
        "DirectInput roll call...",
        "Pad Pro 2.0 (Pad Pro 2.0)", "2 axes, 4 keys", "axis 0 is absolute", "axis 1 is absolute",
        "Adding axis \"PadPro20 axis 0\"", "Adding axis \"PadPro20 axis 1\"",
        "Pad Pro 2.0 (Pad Pro 2.0)", "2 axes, 4 keys", "axis 0 is absolute", "axis 1 is absolute",
        "Adding axis \"PadPro20#2 axis 0\"", "Adding axis \"PadPro20#2 axis 1\"",
        "End of DirectInput roll call",
    };
    // Looks for each line anywhere in the log, so other messages may stand between them.
    for (const std::string &line : expected)
        EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
    EXPECT_NE(std::find(log.begin(), log.end(), "Killing PadPro20#2"), log.end());
}

TEST_F(Devices, DisabledLeavesOnlyTheCursor)
{
    attach("Pad Pro 2.0", 2, 4);
    // Needs no further reset, since the options have not been read since the one in SetUp.
    setenv("KOVA_OPTIONS", "[messagebox:no][dinput:no]", 1);
    open_window();
    InputDevice *only = *kova_window_devices(window);
    ASSERT_NE(only, nullptr);
    EXPECT_STREQ(only->name, "cursor");
    EXPECT_EQ(only->next, nullptr);
    // A null first entry means an empty list: the attached stick adds no axes.
    EXPECT_EQ(*kova_axis_names(window), nullptr);
    std::vector<std::string> log = log_lines();
    EXPECT_NE(std::find(log.begin(), log.end(), "DirectInput disabled"), log.end());
}

TEST_F(Devices, ButtonChangesBecomeOneEventEach)
{
    SDL_Joystick *stick = attach("Pad Pro 2.0", 2, 4);
    open_window();
    int32_t code = 0;
    ASSERT_TRUE(kova_button_lookup(window, &code, "PadPro20.key[2]"));
    // Also empties the queue, so the events counted below come from the button changes alone.
    EXPECT_TRUE(events().empty()) << "a button lookup alone gives nothing";

    SDL_JoystickSetVirtualButton(stick, 2, SDL_PRESSED);
    std::vector<InputEvent> got = events();
    // Must stop the test on failure, because got[0] is read next.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, code);
    EXPECT_EQ(got[0].down, 1);
    int32_t now_s, now_us;
    // The clock is read after the event was taken, so the event's stamp can be at most equal to
    // it.
    kova_clock(&now_s, &now_us);
    EXPECT_LE((int64_t)got[0].seconds * 1000000 + got[0].microseconds,
              (int64_t)now_s * 1000000 + now_us)
        << "a device stamp never runs ahead of the clock";

    // Setting a state the button already has is no change and gives no event.
    SDL_JoystickSetVirtualButton(stick, 2, SDL_PRESSED);
    EXPECT_TRUE(events().empty()) << "the same state again";
    SDL_JoystickSetVirtualButton(stick, 2, SDL_RELEASED);
    got = events();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, code);
    EXPECT_EQ(got[0].down, 0);
}

TEST_F(Devices, AxesReadFullDeflectionBothWays)
{
    SDL_Joystick *stick = attach("Pad Pro 2.0", 2, 4);
    open_window();
    InputAxis *axis = kova_axis_open(window, "PadPro20 axis 1");
    ASSERT_NE(axis, nullptr);
    // With two axes the numbers are 0 and 1, so axis 2 does not open.
    EXPECT_EQ(kova_axis_open(window, "PadPro20 axis 2"), nullptr);
    // The lowest raw value, -32768, reads as -32767, so both directions reach the same size. The
    // other values pass unchanged, with no dead zone at -1000.
    const struct {
        Sint16 raw;
        int value;
    } cases[] = {{32767, 32767}, {-32768, -32767}, {0, 0}, {-1000, -1000}};
    for (const auto &c : cases) {
        SDL_JoystickSetVirtualAxis(stick, 1, c.raw);
        EXPECT_EQ(kova_axis_read(axis), c.value) << c.raw;
    }
    kova_axis_close(axis);
}

TEST_F(Devices, LongNamesAreCutSoLookupsFindThem)
{
    std::string name(200, 'Q');
    attach(name.c_str(), 1, 1);
    attach(name.c_str(), 1, 1);
    open_window();
    std::string cut(63, 'Q');
    ASSERT_NE(device(cut.c_str()), nullptr);
    // Names are cut to 63 characters. The suffix takes its room from the name, 61 + 2, so the
    // second stick stays within the limit and still differs from the first.
    std::string second = std::string(61, 'Q') + "#2";
    ASSERT_NE(device(second.c_str()), nullptr);
    int32_t code = 0;
    EXPECT_TRUE(kova_button_lookup(window, &code, (second + ".key[0]").c_str()));
    // The limit is on the device name alone; with " axis 0" added the string has 70 characters and
    // must still be found.
    InputAxis *axis = kova_axis_open(window, (cut + " axis 0").c_str());
    EXPECT_NE(axis, nullptr);
    // The check above lets the test go on after a failure, so a null axis must not reach the
    // close.
    if (axis)
        kova_axis_close(axis);
}

TEST_F(Devices, TheMouseIsADeviceOnlyWhenNotOnlySticksAreWanted)
{
    open_window();
    EXPECT_EQ(device("Mouse"), nullptr);
    EXPECT_EQ(kova_axis_open(window, "mouse-x"), nullptr) << "the alias points to nothing";
    // The pointer is not cleared, because open_window() below replaces it.
    kova_test_window_free(window);

    setenv("KOVA_OPTIONS", "[messagebox:no][dinputsticksonly:no]", 1);
    // The first window has already read the options; without a reset the new setting would go
    // unseen.
    kova_base_reset();
    setenv("KOVA_LOGFILE", dir.file("log.txt").c_str(), 1);
    open_window();
    InputDevice *mouse = device("Mouse");
    ASSERT_NE(mouse, nullptr);
    EXPECT_EQ(mouse->axis_count, 3);
    // The mouse has three axes, yet none is listed; they are reached through an alias such as
    // mouse-x.
    EXPECT_EQ(*kova_axis_names(window), nullptr) << "relative axes are not offered";
    InputAxis *x = kova_axis_open(window, "mouse-x");
    ASSERT_NE(x, nullptr);
    // A relative axis reports movement, and there has been none.
    EXPECT_EQ(kova_axis_read(x), 0);
    kova_axis_close(x);
}

} // namespace
