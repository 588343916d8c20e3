// Input events and named controls: the window's stamped event queue, fetching, the names of keys
// and buttons both ways, aliases, axes opened by name, device ids and the pool of interned texts.
//
// Every input reaches the game as an event stamped on the kova_clock base; the queue keeps them
// in stamp order, so the tick loop can take exactly those due by each tick's deadline. Key names
// come from a fixed table of what a US keyboard calls each key, so a binding stored in the config
// file names the same key on every machine; a second, built-in table gives the longer names
// ("Left Ctrl", "Keypad 8") and catches names the first does not know.
#include "platform/kova.h"
#include "platform/kova_local.h"
#include "platform/kova_test.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Turns names into codes and axis handles, and turns codes and stamps into a stream of events. A
// lookup resolves an alias once, tries the key tables, then splits the name into a device and an
// index; finding a device's button or opening its axis is also what makes the device start
// listening. Devices hang in a list on the window, which owns them after kova_device_add. Their
// button changes and the window's own events meet in one ring queue, guarded by the window's event
// mutex, and a fetch pumps messages, tries the queue, then polls the devices and tries once more.
struct KeyName {
    int32_t scan; // plus 0x100 for extended keys
    const char *name;
};

// What the keyboard itself calls each key on a US layout; codes absent here have no name.
static const KeyName us_key_names[] = {
    {0x01, "Esc"}, {0x02, "1"}, {0x03, "2"}, {0x04, "3"}, {0x05, "4"}, {0x06, "5"}, {0x07, "6"},
    {0x08, "7"}, {0x09, "8"}, {0x0a, "9"}, {0x0b, "0"}, {0x0c, "-"}, {0x0d, "="},
    {0x0e, "Backspace"}, {0x0f, "Tab"}, {0x10, "Q"}, {0x11, "W"}, {0x12, "E"}, {0x13, "R"},
    {0x14, "T"}, {0x15, "Y"}, {0x16, "U"}, {0x17, "I"}, {0x18, "O"}, {0x19, "P"}, {0x1a, "["},
    {0x1b, "]"}, {0x1c, "Enter"}, {0x1d, "Ctrl"}, {0x1e, "A"}, {0x1f, "S"}, {0x20, "D"},
    {0x21, "F"}, {0x22, "G"}, {0x23, "H"}, {0x24, "J"}, {0x25, "K"}, {0x26, "L"}, {0x27, ";"},
    {0x28, "'"}, {0x29, "`"}, {0x2a, "Shift"}, {0x2b, "\\"}, {0x2c, "Z"}, {0x2d, "X"},
    {0x2e, "C"}, {0x2f, "V"}, {0x30, "B"}, {0x31, "N"}, {0x32, "M"}, {0x33, ","}, {0x34, "."},
    {0x35, "/"}, {0x36, "Right Shift"}, {0x37, "Num *"}, {0x38, "Alt"}, {0x39, "Space"},
    {0x3a, "Caps Lock"}, {0x3b, "F1"}, {0x3c, "F2"}, {0x3d, "F3"}, {0x3e, "F4"}, {0x3f, "F5"},
    {0x40, "F6"}, {0x41, "F7"}, {0x42, "F8"}, {0x43, "F9"}, {0x44, "F10"}, {0x45, "Pause"},
    {0x46, "Scroll Lock"}, {0x47, "Num 7"}, {0x48, "Num 8"}, {0x49, "Num 9"}, {0x4a, "Num -"},
    {0x4b, "Num 4"}, {0x4c, "Num 5"}, {0x4d, "Num 6"}, {0x4e, "Num +"}, {0x4f, "Num 1"},
    {0x50, "Num 2"}, {0x51, "Num 3"}, {0x52, "Num 0"}, {0x53, "Num Del"}, {0x54, "Sys Req"},
    {0x56, "\\"}, {0x57, "F11"}, {0x58, "F12"},
    {0x11c, "Num Enter"}, {0x11d, "Right Ctrl"}, {0x135, "Num /"}, {0x137, "Prnt Scrn"},
    {0x138, "Right Alt"}, {0x145, "Num Lock"}, {0x146, "Break"}, {0x147, "Home"}, {0x148, "Up"},
    {0x149, "Page Up"}, {0x14b, "Left"}, {0x14d, "Right"}, {0x14f, "End"}, {0x150, "Down"},
    {0x151, "Page Down"}, {0x152, "Insert"}, {0x153, "Delete"}, {0x15b, "Left Windows"},
    {0x15c, "Right Windows"}, {0x15d, "Application"},
};

// Searched from the top in both directions, so the order of rows with one scan code matters: 0x39
// is named "Space" because that row stands before " ", while both texts lead back to 0x39.
static const KeyName builtin_key_names[] = {
    {0x01, "Esc"}, {0x0b, "0"}, {0x02, "1"}, {0x03, "2"}, {0x04, "3"}, {0x05, "4"}, {0x06, "5"},
    {0x07, "6"}, {0x08, "7"}, {0x09, "8"}, {0x0a, "9"},
    {0x1e, "A"}, {0x30, "B"}, {0x2e, "C"}, {0x20, "D"}, {0x12, "E"}, {0x21, "F"}, {0x22, "G"},
    {0x23, "H"}, {0x17, "I"}, {0x24, "J"}, {0x25, "K"}, {0x26, "L"}, {0x31, "M"}, {0x32, "N"},
    {0x18, "O"}, {0x19, "P"}, {0x10, "Q"}, {0x13, "R"}, {0x1f, "S"}, {0x14, "T"}, {0x16, "U"},
    {0x2f, "V"}, {0x11, "W"}, {0x2d, "X"}, {0x15, "Y"}, {0x2c, "Z"},
    {0x0c, "-"}, {0x0d, "="}, {0x1a, "["}, {0x1b, "]"}, {0x27, ";"}, {0x28, "'"}, {0x29, "`"},
    {0x2b, "\\"}, {0x33, ","}, {0x34, "."}, {0x35, "/"},
    {0x0e, "Backspace"}, {0x0f, "Tab"}, {0x1c, "Enter"}, {0x1d, "Left Ctrl"},
    {0x2a, "Left Shift"}, {0x36, "Right Shift"}, {0x39, "Space"}, {0x39, " "}, {0x3a, "Caps Lock"},
    {0x11d, "Right Ctrl"}, {0x152, "Insert"}, {0x153, "Delete"}, {0x147, "Home"}, {0x14f, "End"},
    {0x149, "Page Up"}, {0x151, "Page Down"}, {0x148, "Up"}, {0x150, "Down"}, {0x14b, "Left"},
    {0x14d, "Right"},
    {0x3b, "F1"}, {0x3c, "F2"}, {0x3d, "F3"}, {0x3e, "F4"}, {0x3f, "F5"}, {0x40, "F6"},
    {0x41, "F7"}, {0x42, "F8"}, {0x43, "F9"}, {0x44, "F10"}, {0x57, "F11"}, {0x58, "F12"},
    {0x45, "Pause"}, {0x145, "Num Lock"}, {0x135, "Keypad /"}, {0x37, "Keypad *"},
    {0x4a, "Keypad -"}, {0x47, "Keypad 7"}, {0x48, "Keypad 8"}, {0x49, "Keypad 9"},
    {0x4e, "Keypad +"}, {0x4b, "Keypad 4"}, {0x4c, "Keypad 5"}, {0x4d, "Keypad 6"},
    {0x4f, "Keypad 1"}, {0x50, "Keypad 2"}, {0x51, "Keypad 3"}, {0x11c, "Keypad Enter"},
    {0x52, "Keypad 0"}, {0x53, "Keypad ."},
};

// Codes with fixed names that are matched whole, without going through a scan code.
struct SpecialName {
    int32_t code;
    const char *name;
};
static const SpecialName special_names[] = {
    {KOVA_EVENT_CLOSE, "Close"},
    {KOVA_MOUSE_LEFT, "Mouse Left"},
    {KOVA_MOUSE_MIDDLE, "Mouse Middle"},
    {KOVA_MOUSE_RIGHT, "Mouse Right"},
};

// Scan codes 0 to 0xff plus the same range again with 0x100 added, so the highest index is 0x1ff.
static const int KOVA_KEY_CODES = 512;

// The text is stored in the node's own allocation and runs on past the declared single byte.
struct InternNode {
    InternNode *next;
    char text[1];
};

// Both texts lie in the same block, right behind the struct, so freeing the alias frees them too.
struct KeyAlias {
    KeyAlias *next;
    const char *name;
    const char *target;
};

// All three live for the run, across window opens, and are never freed.
static InternNode *kova_interned;             // sorted by strcmp
static KeyAlias *kova_aliases;                // newest first
// After loading, an entry without a name is "" and not null, so readers test its first character.
// Both readers call kova_key_names_load first, since before that the entries are null.
static const char *kova_key_names[KOVA_KEY_CODES]; // filled at the first name lookup

// Equal texts give the same pointer, which lets kova_axis_name_add compare names by address.
// Returns null when memory runs out; the caller's text is copied and may go away afterwards.
const char *kova_intern(const char *text)
{
    // Points at the link to change, not at a node, so inserting at the head needs no special case.
    InternNode **link = &kova_interned;
    while (*link) {
        int order = strcmp((*link)->text, text);
        if (order == 0)
            return (*link)->text;
        // The list is sorted, so the first greater text proves that this one is absent and marks
        // where it belongs.
        if (order > 0)
            break;
        link = &(*link)->next;
    }
    size_t len = strlen(text);
    // The struct already counts one byte of text, which pays for the terminator.
    InternNode *node = (InternNode *)malloc(sizeof(InternNode) + len);
    if (!node)
        return nullptr;
    memcpy(node->text, text, len + 1);
    node->next = *link;
    *link = node;
    return node->text;
}

// Fills the table once per run. A name that can't be interned leaves "", and that key then falls
// back to the built-in names.
static void kova_key_names_load(void)
{
    static int loaded;
    if (loaded)
        return;
    loaded = 1;
    for (int k = 0; k < KOVA_KEY_CODES; k++)
        kova_key_names[k] = "";
    for (const KeyName &row : us_key_names) {
        const char *name = kova_intern(row.name);
        if (name)
            kova_key_names[row.scan] = name;
    }
}

// Blanks (white space or '_') match each other, letters match without case.
static int kova_name_compare_loose(const char *a, const char *b)
{
    // Compares one character with one character, so "left_ctrl" matches "Left Ctrl" but two blanks
    // don't match one. The characters are unsigned because isspace and tolower are undefined for
    // negative values other than EOF.
    for (;; a++, b++) {
        unsigned char ca = (unsigned char)*a, cb = (unsigned char)*b;
        if (ca == '_' || isspace(ca))
            ca = ' ';
        if (cb == '_' || isspace(cb))
            cb = ' ';
        // If one text ends first, its zero differs from the other's character and the loop stops
        // here, before reading past the end.
        if (tolower(ca) != tolower(cb))
            return 0;
        if (ca == 0)
            return 1;
    }
}

static int names_equal(const char *a, const char *b, int loose)
{
    return loose ? kova_name_compare_loose(a, b) : strcmp(a, b) == 0;
}

// Runs an exact pass over all three tables before the loose pass, so an exact match in a later
// table beats a loose one in an earlier table. "Left Ctrl" is found exactly in the built-in table
// as 0x1d; "ctrl" fails the exact pass and matches "Ctrl" loosely, also 0x1d. On failure the code
// is left unset.
static int kova_key_code_from_name(const char *name, int32_t *code)
{
    kova_key_names_load();
    for (int loose = 0; loose < 2; loose++) {
        for (const SpecialName &special : special_names)
            if (names_equal(special.name, name, loose)) {
                *code = special.code;
                return 1;
            }
        // Goes up by scan code, so a name that two keys share gives the lower one: "\\" stands at
        // 0x2b and 0x56 and yields 0x2b.
        for (int k = 0; k < KOVA_KEY_CODES; k++)
            if (kova_key_names[k][0] && names_equal(kova_key_names[k], name, loose)) {
                *code = KOVA_KEY_BASE + k;
                return 1;
            }
        for (const KeyName &row : builtin_key_names)
            if (names_equal(row.name, name, loose)) {
                *code = KOVA_KEY_BASE + row.scan;
                return 1;
            }
    }
    unsigned value;
    int used = -1;
    // Reads back the form that kova_button_name gives a nameless key, such as "0x5a". The count
    // from %n must land on the terminator, so "0x5az" is refused, and the limit keeps the code
    // inside the key table.
    if (sscanf(name, "0x%x%n", &value, &used) == 1 && used >= 0 && name[used] == 0 && value <= 0x1ff) {
        *code = KOVA_KEY_BASE + (int32_t)value;
        return 1;
    }
    return 0;
}

// Unlike key names, device names must match exactly, case included. A null window has no devices,
// so key names still resolve without one.
static InputDevice *device_named(PlatformWindow *window, const char *name)
{
    for (InputDevice *d = window ? window->devices : nullptr; d; d = d->next)
        if (strcmp(d->name, name) == 0)
            return d;
    return nullptr;
}

// The device and index that the whole of a name like "Pad.key[3]" or "Pad button 3" points at.
static InputDevice *device_part(PlatformWindow *window, const char *name, const char *dotted,
                                const char *spaced, int32_t *index)
{
    // For "key" and "button" these become "%63[^.].key[%d]%n" and "%63s button %d%n". The first
    // stops the device name at a dot and the second at white space, so a device name must contain
    // neither to be found both ways. The 63 leaves room for the terminator in device_name.
    char formats[2][48];
    snprintf(formats[0], sizeof formats[0], "%%63[^.].%s[%%d]%%n", dotted);
    snprintf(formats[1], sizeof formats[1], "%%63s %s %%d%%n", spaced);
    for (const char *format : formats) {
        char device_name[64];
        int used = -1;
        // The formats are built above around the fixed part names; nothing outside picks them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        int scanned = sscanf(name, format, device_name, index, &used);
#pragma GCC diagnostic pop
        // sscanf doesn't count %n, so used staying at -1 shows that the text after the number is
        // absent: "Pad.key[3" scans two values yet fails. "Pad.key[3]" sets used to 10, its full
        // length. Since %d accepts a minus sign, negative indexes are turned away here and callers
        // check just the upper bound.
        if (scanned == 2 && used >= 0 && name[used] == 0)
            return *index >= 0 ? device_named(window, device_name) : nullptr;
    }
    return nullptr;
}

// Tries keys before devices, so a device can't take over a key's name. A found device button has a
// side effect: its device starts to deliver button events.
int kova_button_lookup(PlatformWindow *window, int32_t *code, const char *name)
{
    name = kova_alias_resolve(name);
    if (kova_key_code_from_name(name, code))
        return 1;
    int32_t n;
    InputDevice *device = device_part(window, name, "key", "button", &n);
    // The index must fit the low 8 bits of the code, where kova_device_button_name looks for it.
    if (!device || n > 255 || n >= device->button_count)
        return 0;
    // kova_devices_poll skips a device while this is zero, and an SDL device keeps listening after
    // its last axis closes while it is set.
    device->button_events = device->enable_buttons(device);
    *code = device->id | n;
    return 1;
}

// The upper 16 bits select the device and the low 8 the button. The result, such as "Pad button
// 3", is in the spaced form that device_part can read back. Returns null when no device of the
// window has that id.
static const char *kova_device_button_name(PlatformWindow *window, int32_t code)
{
    for (InputDevice *d = window ? window->devices : nullptr; d; d = d->next)
        if (d->id == (int32_t)((uint32_t)code & 0xffff0000u)) {
            char text[1100];
            snprintf(text, sizeof text, "%.1000s button %d", d->name, code & 0xff);
            return kova_intern(text);
        }
    return nullptr;
}

// Key names come from the keyboard's table first, so 0x1d is shown as "Ctrl" and not "Left Ctrl".
// The returned text belongs to the tables or the intern pool; callers must not free it.
const char *kova_button_name(PlatformWindow *window, int32_t code)
{
    kova_key_names_load();
    for (const SpecialName &special : special_names)
        if (special.code == code)
            return special.name;
    if (code < KOVA_KEY_BASE || code >= KOVA_KEY_BASE + KOVA_KEY_CODES)
        return kova_device_button_name(window, code);
    int32_t scan = code - KOVA_KEY_BASE;
    if (kova_key_names[scan][0])
        return kova_key_names[scan];
    // Each code in this table also has a keyboard name, so a match here means that interning
    // failed while the names were loaded.
    for (const KeyName &row : builtin_key_names)
        if (row.scan == scan)
            return row.name;
    char text[16];
    snprintf(text, sizeof text, "0x%x", scan);
    // Interned because text is a local buffer that ends with the call.
    return kova_intern(text);
}

// The first target given for a name stays until kova_aliases_reset; a later one is logged and
// refused, even if it is the same. Both texts are copied.
int kova_alias_add(const char *name, const char *target)
{
    for (KeyAlias *a = kova_aliases; a; a = a->next)
        if (strcmp(a->name, name) == 0) {
            kova_log("Second alias for '%s' ('%s') ignored\n", name, target);
            return 0;
        }
    size_t name_len = strlen(name) + 1, target_len = strlen(target) + 1;
    KeyAlias *alias = (KeyAlias *)malloc(sizeof(KeyAlias) + name_len + target_len);
    if (!alias) {
        kova_log("Can't alias %s to %s -- out of memory\n", name, target);
        return 0;
    }
    char *texts = (char *)(alias + 1);
    memcpy(texts, name, name_len);
    memcpy(texts + name_len, target, target_len);
    alias->name = texts;
    alias->target = texts + name_len;
    alias->next = kova_aliases;
    kova_aliases = alias;
    return 1;
}

// Targets returned by kova_alias_resolve point into these blocks, so none may be kept across a
// reset.
void kova_aliases_reset(void)
{
    while (kova_aliases) {
        KeyAlias *a = kova_aliases;
        kova_aliases = a->next;
        free(a);
    }
}

// Follows one step only: a target that is itself an alias isn't resolved again. A name without an
// alias comes back as the caller's own pointer.
const char *kova_alias_resolve(const char *name)
{
    for (KeyAlias *a = kova_aliases; a; a = a->next)
        if (strcmp(a->name, name) == 0)
            return a->target;
    return name;
}

// Accepts both "Pad.axis[0]" and "Pad axis 0", the second being the form the controls screen's
// list holds. Returns null for an unknown device, an index out of range or a failure to open. The
// caller releases the result with kova_axis_close.
InputAxis *kova_axis_open(PlatformWindow *window, const char *name)
{
    name = kova_alias_resolve(name);
    int32_t n;
    InputDevice *device = device_part(window, name, "axis", "axis", &n);
    if (!device || n >= device->axis_count)
        return nullptr;
    // Allocated before the device is opened, so running out of memory leaves nothing to undo on
    // the device.
    InputAxis *axis = (InputAxis *)malloc(sizeof *axis);
    if (!axis)
        return nullptr;
    // The device is opened for its first axis and shared by later ones; the count rises only after
    // success.
    if (device->open_axis_count == 0 && !device->open_axes(device)) {
        free(axis);
        return nullptr;
    }
    device->open_axis_count++;
    axis->device = device;
    axis->index = n;
    return axis;
}

int kova_axis_read(InputAxis *axis)
{
    return axis->device->read_axis(axis->device, axis->index);
}

// Must come before kova_devices_close_all, because the axis holds a plain pointer to a device
// which that call destroys.
void kova_axis_close(InputAxis *axis)
{
    if (!axis)
        return;
    InputDevice *device = axis->device;
    if (--device->open_axis_count == 0)
        device->close_axes(device);
    free(axis);
}

// Gives the address of the list head, so the caller can change the list as well as walk it.
InputDevice **kova_window_devices(PlatformWindow *window)
{
    return &window->devices;
}

// Derives the id from the name, with the low 16 bits left clear for the button index. For "cursor"
// the even places sum to 324 and the odd ones to 346; 346 * 256 + 324 is 88900, which masks to
// 0x5b44 and gives 0x5b440000. The signed casts keep the sum the same where plain char is
// unsigned.
int32_t kova_device_id_new(PlatformWindow *window, const char *name)
{
    int32_t even = 0, odd = 0;
    for (int i = 0; name[i]; i++) {
        if (i % 2 == 0)
            even += (signed char)name[i];
        else
            odd += (signed char)name[i];
    }
    uint32_t id = ((uint32_t)(odd * 256 + even) & 0x7fffu) << 16;
    // A taken id moves on to the next upper half, wrapping within 15 bits. Zero counts as taken
    // because it is the failure result. Only devices already in the list are seen, so each must be
    // added before the next id is requested.
    for (int tries = 0; tries < 65535; tries++) {
        int used = id == 0;
        for (InputDevice *d = window->devices; d && !used; d = d->next)
            used = (uint32_t)d->id == id;
        if (!used)
            return (int32_t)id;
        id = (id + 65536u) & 0x7fff0000u;
    }
    return 0;
}

// Puts the device at the front, which kova_dinput_init relies on to find the controller it has
// just added. From here on the window owns the device.
int kova_device_add(PlatformWindow *window, InputDevice *device)
{
    device->window = window;
    device->next = window->devices;
    window->devices = device;
    return 1;
}

void kova_devices_poll(PlatformWindow *window)
{
    for (InputDevice *d = window->devices; d; d = d->next)
        if (d->button_events)
            d->poll(d);
}

void kova_devices_close_all(PlatformWindow *window)
{
    while (window->devices) {
        // Unlinked before destroy, which frees the memory that holds the next pointer.
        InputDevice *d = window->devices;
        window->devices = d->next;
        if (d->open_axis_count > 0) {
            d->close_axes(d);
            d->open_axis_count = 0;
        }
        d->destroy(d);
    }
}

// Strictly earlier: equal stamps return 0, which keeps ties in arrival order and makes an event
// stamped exactly at a deadline due.
static int stamp_before(int32_t s1, int32_t us1, int32_t s2, int32_t us2)
{
    return s1 < s2 || (s1 == s2 && us1 < us2);
}

// The caller must hold the event mutex when the queue is shared, as kova_window_push_event does. A
// full queue drops the new event and keeps the old ones.
void kova_queue_push(InputEventQueue *queue, int32_t code, int32_t down, int32_t seconds,
                     int32_t microseconds)
{
    if (queue->count == KOVA_QUEUE_SIZE)
        return;
    int slot = (queue->head + queue->count) % KOVA_QUEUE_SIZE;
    // The release travels as a bit of the code and is split off again on popping.
    queue->code[slot] = down ? code : (int32_t)((uint32_t)code | (uint32_t)KOVA_RELEASE_BIT);
    queue->seconds[slot] = seconds;
    queue->microseconds[slot] = microseconds;
    queue->count++;
    // Settle the newcomer behind every event stamped no later than itself.
    while (slot != queue->head) {
        // Adding the size first keeps the remainder from going negative when slot is 0. With 10.2
        // s and 10.5 s queued, an event stamped 10.3 s swaps once and stops behind 10.2 s. Device
        // events need this, as they are stamped when the button changed but pushed when the device
        // is read.
        int before = (slot + KOVA_QUEUE_SIZE - 1) % KOVA_QUEUE_SIZE;
        if (!stamp_before(queue->seconds[slot], queue->microseconds[slot], queue->seconds[before],
                          queue->microseconds[before]))
            break;
        int32_t c = queue->code[slot], s = queue->seconds[slot], us = queue->microseconds[slot];
        queue->code[slot] = queue->code[before];
        queue->seconds[slot] = queue->seconds[before];
        queue->microseconds[slot] = queue->microseconds[before];
        queue->code[before] = c;
        queue->seconds[before] = s;
        queue->microseconds[before] = us;
        slot = before;
    }
}

// On an empty queue the outputs stay untouched.
static int kova_queue_pop_stamped(InputEventQueue *queue, int32_t *code, int32_t *down,
                                  int32_t *seconds, int32_t *microseconds)
{
    if (queue->count == 0)
        return 0;
    uint32_t raw = (uint32_t)queue->code[queue->head];
    *code = (int32_t)(raw & ~(uint32_t)KOVA_RELEASE_BIT);
    *down = (raw & (uint32_t)KOVA_RELEASE_BIT) ? 0 : 1;
    *seconds = queue->seconds[queue->head];
    *microseconds = queue->microseconds[queue->head];
    queue->head = (queue->head + 1) % KOVA_QUEUE_SIZE;
    queue->count--;
    return 1;
}

static int kova_queue_pop_due(InputEventQueue *queue, int32_t *code, int32_t *down,
                              int32_t deadline_seconds, int32_t deadline_microseconds)
{
    // The queue is in stamp order, so if the head isn't due, nothing behind it is. With a deadline
    // of 5 s and 0 us, a head stamped exactly that is taken and one stamped 1 us later waits.
    if (queue->count == 0 || stamp_before(deadline_seconds, deadline_microseconds,
                                          queue->seconds[queue->head],
                                          queue->microseconds[queue->head]))
        return 0;
    int32_t s, us;
    return kova_queue_pop_stamped(queue, code, down, &s, &us);
}

void kova_window_push_event(PlatformWindow *window, int32_t code, int32_t down, int32_t seconds,
                            int32_t microseconds)
{
    kova_mutex_lock(window->event_mutex);
    kova_queue_push(&window->queue, code, down, seconds, microseconds);
    kova_mutex_unlock(window->event_mutex);
}

void kova_window_push_event_now(PlatformWindow *window, int32_t code, int32_t down)
{
    int32_t s, us;
    // The clock is read before the mutex is taken, so waiting for the lock doesn't make the stamp
    // later.
    kova_clock(&s, &us);
    kova_window_push_event(window, code, down, s, us);
}

// One fetch: due says whether the deadline counts; without it the stamp is handed out.
static int event_fetch(PlatformWindow *window, int due, int32_t *code, int32_t *down,
                       int32_t *seconds, int32_t *microseconds)
{
    // Pumped before looking, so window messages that are already waiting can be returned by this
    // same call.
    kova_pump_messages(window);
    for (int attempt = 0; attempt < 2; attempt++) {
        // Devices are polled only after the first look found nothing to hand out. The mutex is
        // free at this point because polling pushes events through kova_window_push_event, which
        // locks it.
        if (attempt == 1)
            kova_devices_poll(window);
        kova_mutex_lock(window->event_mutex);
        // With due set, seconds and microseconds are read as the deadline; otherwise they receive
        // the stamp.
        int got = due ? kova_queue_pop_due(&window->queue, code, down, *seconds, *microseconds)
                      : kova_queue_pop_stamped(&window->queue, code, down, seconds, microseconds);
        kova_mutex_unlock(window->event_mutex);
        if (got)
            return 1;
    }
    return 0;
}

// Hands out one event per call, so a tick calls it until it returns 0. The deadline is passed on
// as local copies, and the event's own stamp is dropped.
int kova_event_next_due(PlatformWindow *window, int32_t *code, int32_t *down,
                        int32_t deadline_seconds, int32_t deadline_microseconds)
{
    return event_fetch(window, 1, code, down, &deadline_seconds, &deadline_microseconds);
}

int kova_event_next_stamped(PlatformWindow *window, int32_t *code, int32_t *down,
                            int32_t *seconds, int32_t *microseconds)
{
    return event_fetch(window, 0, code, down, seconds, microseconds);
}

int kova_event_next(PlatformWindow *window, int32_t *code, int32_t *down)
{
    int32_t s, us;
    return kova_event_next_stamped(window, code, down, &s, &us);
}
