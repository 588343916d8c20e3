// Any bytes as typing into a text field, and as the texts the setters take from the config file
// and the console: the buffer stays terminated within its length, the cursor within the text,
// and a number finite and within its range.
#include "shell/menu.h"
#include "shell/widgets.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <string>

static const int32_t LEFT = 0x1050, RIGHT = 0x104f;

static void check(const SettingText &text, const char *guard)
{
    int len = (int)strnlen(text.buffer, (size_t)text.max_length + 1);
    if (len > text.max_length || text.cursor < 0 || text.cursor > len || strcmp(guard, "guard") != 0)
        abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    menu_keys.left = LEFT;
    menu_keys.right = RIGHT;
    struct {
        char buffer[128];
        char guard[8];
    } field = {{}, "guard"};
    SettingText text = {"T", 1 + data[0] % 127, field.buffer, 0, data[1] & 1, {-1, -1, -1, -1}};
    std::string rest((const char *)data + 2, size - 2);
    widget_text_set(&text, rest.c_str());
    check(text, field.guard);
    text.cursor = (int)strlen(field.buffer) / 2;
    for (size_t i = 2; i < size; i++) {
        // A few bytes stand for the keys that move and delete; the rest are typed.
        int32_t key = data[i];
        if (key == 1)
            key = LEFT;
        else if (key == 2)
            key = RIGHT;
        widget_text_key(&text, key);
        check(text, field.guard);
    }

    SettingNumber number = {"N", 0.5, 0.25, -2, 2, {-1, -1, -1, -1}, 0, 0};
    widget_number_set_from_text(&number, rest.c_str());
    if (!isfinite(number.value) || number.value < -2 || number.value > 2)
        abort();
    return 0;
}
