// The editor's test fixture: a field of 512 ft in memory (257 samples 2 ft apart) with its editor
// state loaded, a 640 x 480 window with the cursor on the map, and the menu keys the editor reads.
#pragma once

#include "editor/editor.h"
#include "platform/kova.h"
#include "shell/menu.h"
#include "tests/world/track_fixtures.h"
#include "world/terrain.h"

#include <gtest/gtest.h>

#include <stdint.h>
#include <string>
#include <vector>

inline constexpr int FIELD_LEVELS = 7;
inline constexpr int FIELD_SAMPLES = (2 << FIELD_LEVELS) + 1;
inline constexpr float FIELD_SPACING = 2;
inline constexpr int LEFT = KOVA_MOUSE_LEFT, RIGHT = KOVA_MOUSE_RIGHT;
inline constexpr int ARROW_LEFT = KOVA_KEY_BASE + 0x14b, ARROW_RIGHT = KOVA_KEY_BASE + 0x14d;
inline constexpr int ARROW_UP = KOVA_KEY_BASE + 0x148, ARROW_DOWN = KOVA_KEY_BASE + 0x150;
inline constexpr int ESC = KOVA_KEY_BASE + 1;
inline constexpr int BACKSPACE = 8;

extern Terrain field; // the editor's terrain; the game's own record stays unloaded

// The heights and shading of the whole field.
struct Ground {
    std::vector<float> heights;
    std::vector<uint8_t> shading;
    bool operator==(const Ground &) const = default;
};
Ground ground_now();

struct Editor : ::testing::Test {
    MenuKeys saved_keys = menu_keys;

    void SetUp() override;
    void TearDown() override;
    // The field's heights before the editor state is loaded: each test's own ground.
    virtual void shape_ground();
    static int press(int code) { return editor_key(code, 1); }
    static std::string status() { return editor_state.status; }
    // The cursor on a map point at the current view.
    static void cursor_to(float x, float z);
};

// The sample track loaded with the editor, an empty "decals" file giving it decal storage.
struct TrackEditor : ::testing::Test {
    GameFolders folders;
    MenuKeys saved_keys = menu_keys;

    void SetUp() override;
    void TearDown() override;
    static void reload();
    static void click(float x, float z)
    {
        Editor::cursor_to(x, z);
        editor_key(LEFT, 1);
    }
    static void drag_to(float x, float z)
    {
        Editor::cursor_to(x, z);
        editor_tick();
    }
    static void release() { editor_key(LEFT, 0); }
    // The map point the cursor stands on once put at (x, z): the nearest pixel's.
    static void cursor_map(float out[2]) { editor_cursor_map(out); }
};
