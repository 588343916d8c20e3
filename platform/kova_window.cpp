// The game window and its OpenGL context over SDL: display modes, opening and closing, frame
// begin and end under the frame lock, switches between full screen and windowed, and turning
// the window's key, character, button and close messages into stamped input events.
//
// Everything runs on the main thread; the frame lock and the busy flag still guard frames
// against mode switches, which take effect at the next event fetch.
//
// Stamps. SDL stamps events when it pumps them, so a short tap between two frames would come
// out as a press and a release of one instant. Under X11 every input event carries the server's
// millisecond time, which we see first through SDL's window-system events. The server's clock
// is mapped onto ours by an offset that only ever shrinks: an event is never stamped later than
// the moment we read it, so whenever the mapped time runs ahead of now the offset is lowered to
// fit. A property change at open, answered at once by the server, sets a tight first offset.
// Without X11 times (Wayland) events are stamped when pumped.
#include "platform/kova.h"
#include "platform/kova_local.h"
#include "platform/kova_test.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

struct ScancodeKey {
    SDL_Scancode scancode;
    int32_t scan; // PC set-1 scan code, plus 0x100 for the keys sent with an E0 prefix
};

static const ScancodeKey scancode_keys[] = {
    {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04}, {SDL_SCANCODE_4, 0x05}, {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08}, {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0a}, {SDL_SCANCODE_0, 0x0b}, {SDL_SCANCODE_MINUS, 0x0c},
    {SDL_SCANCODE_EQUALS, 0x0d}, {SDL_SCANCODE_BACKSPACE, 0x0e}, {SDL_SCANCODE_TAB, 0x0f},
    {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13}, {SDL_SCANCODE_T, 0x14}, {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_I, 0x17}, {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19}, {SDL_SCANCODE_LEFTBRACKET, 0x1a}, {SDL_SCANCODE_RIGHTBRACKET, 0x1b},
    {SDL_SCANCODE_RETURN, 0x1c}, {SDL_SCANCODE_LCTRL, 0x1d}, {SDL_SCANCODE_A, 0x1e},
    {SDL_SCANCODE_S, 0x1f}, {SDL_SCANCODE_D, 0x20}, {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23}, {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25}, {SDL_SCANCODE_L, 0x26}, {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28}, {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_LSHIFT, 0x2a},
    {SDL_SCANCODE_BACKSLASH, 0x2b}, {SDL_SCANCODE_NONUSHASH, 0x2b}, {SDL_SCANCODE_Z, 0x2c},
    {SDL_SCANCODE_X, 0x2d}, {SDL_SCANCODE_C, 0x2e}, {SDL_SCANCODE_V, 0x2f},
    {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33}, {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36}, {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_CAPSLOCK, 0x3a}, {SDL_SCANCODE_F1, 0x3b},
    {SDL_SCANCODE_F2, 0x3c}, {SDL_SCANCODE_F3, 0x3d}, {SDL_SCANCODE_F4, 0x3e},
    {SDL_SCANCODE_F5, 0x3f}, {SDL_SCANCODE_F6, 0x40}, {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42}, {SDL_SCANCODE_F9, 0x43}, {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_PAUSE, 0x45}, {SDL_SCANCODE_SCROLLLOCK, 0x46}, {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48}, {SDL_SCANCODE_KP_9, 0x49}, {SDL_SCANCODE_KP_MINUS, 0x4a},
    {SDL_SCANCODE_KP_4, 0x4b}, {SDL_SCANCODE_KP_5, 0x4c}, {SDL_SCANCODE_KP_6, 0x4d},
    {SDL_SCANCODE_KP_PLUS, 0x4e}, {SDL_SCANCODE_KP_1, 0x4f}, {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51}, {SDL_SCANCODE_KP_0, 0x52}, {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_SYSREQ, 0x54}, {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_KP_ENTER, 0x11c}, {SDL_SCANCODE_RCTRL, 0x11d}, {SDL_SCANCODE_KP_DIVIDE, 0x135},
    {SDL_SCANCODE_PRINTSCREEN, 0x137}, {SDL_SCANCODE_RALT, 0x138},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x145}, {SDL_SCANCODE_HOME, 0x147}, {SDL_SCANCODE_UP, 0x148},
    {SDL_SCANCODE_PAGEUP, 0x149}, {SDL_SCANCODE_LEFT, 0x14b}, {SDL_SCANCODE_RIGHT, 0x14d},
    {SDL_SCANCODE_END, 0x14f}, {SDL_SCANCODE_DOWN, 0x150}, {SDL_SCANCODE_PAGEDOWN, 0x151},
    {SDL_SCANCODE_INSERT, 0x152}, {SDL_SCANCODE_DELETE, 0x153}, {SDL_SCANCODE_LGUI, 0x15b},
    {SDL_SCANCODE_RGUI, 0x15c}, {SDL_SCANCODE_APPLICATION, 0x15d},
};

// Keys whose characters the game reads but text input never sends.
struct KeyCharacter {
    SDL_Scancode scancode;
    int32_t character;
};
static const KeyCharacter key_characters[] = {
    {SDL_SCANCODE_BACKSPACE, 8}, {SDL_SCANCODE_TAB, 9},     {SDL_SCANCODE_RETURN, 13},
    {SDL_SCANCODE_KP_ENTER, 13}, {SDL_SCANCODE_ESCAPE, 27}, {SDL_SCANCODE_DELETE, 127},
};

// Never handed out as a typed character, whatever the keyboard sends.
static const int32_t KOVA_RESERVED_CHARACTER = 16;

static const int listed_depths[] = {8, 15, 16, 24, 32};

static DisplayMode *kova_display_mode_list; // built at the first call, kept for the run
static int kova_option_flags;               // bit 0: options read; bit 2: "threaded"
static int kova_video_started;              // SDL video is started once and kept for the run

// The X server's clock against ours; cleared at window open.
struct ServerClock {
    int based;
    uint32_t server_ms;  // the last server time seen
    int64_t clock_ms;    // where it falls on our clock
    uint32_t seen;       // timed events seen, so open can wait for its answer
    int input_type;      // X event type of the last window-system event when it was input
    int input_used;      // its stamp has gone to a key or button event
    int64_t input_ms;    // its stamp
};
static ServerClock s_server_clock;

// Set by SIGINT and SIGTERM while a window is open; the next frame end then fails.
static volatile sig_atomic_t s_window_gone;
static struct sigaction s_old_int, s_old_term;

static int64_t clock_ms(void)
{
    int32_t s, us;
    kova_clock(&s, &us);
    return (int64_t)s * 1000 + us / 1000;
}

static void push_event_ms(PlatformWindow *window, int32_t code, int32_t down, int64_t ms)
{
    if (ms < 0)
        ms = 0;
    kova_window_push_event(window, code, down, (int32_t)(ms / 1000), (int32_t)(ms % 1000) * 1000);
}

static void on_stop_signal(int sig)
{
    // A second signal means the shutdown is stuck: let it end the process.
    if (s_window_gone) {
        signal(sig, SIG_DFL);
        raise(sig);
        return;
    }
    s_window_gone = 1;
}

static void signals_take(void)
{
    s_window_gone = 0;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &s_old_int);
    sigaction(SIGTERM, &action, &s_old_term);
    signal(SIGPIPE, SIG_IGN);
}

static void signals_give_back(void)
{
    sigaction(SIGINT, &s_old_int, nullptr);
    sigaction(SIGTERM, &s_old_term, nullptr);
}

static void (*s_display_lost_hook)(void); // set by the game at start-up

void kova_set_display_lost_hook(void (*hook)(void))
{
    s_display_lost_hook = hook;
}

// The game's windowless shut-down, then the end of the run.
[[noreturn]] static void end_without_window(const char *why)
{
    kova_log("%s\n", why);
    void (*hook)(void) = s_display_lost_hook;
    s_display_lost_hook = nullptr;
    if (hook)
        hook();
    _exit(1);
}

// Xlib ends the process when this returns, so it never does: the game's windowless shut-down
// runs here instead of none at all.
static int on_display_lost(Display *)
{
    end_without_window("Lost the connection to the display");
}

static Window s_x11_window; // the game's window, while it is open
static XErrorHandler s_old_x_error;

// Another client destroying the game's window shows up as errors about it, which Xlib's default
// handler answers by ending the process at once; they end the run as a lost display does.
// Every other error goes where it went before.
static int on_x_error(Display *display, XErrorEvent *error)
{
    if (s_x11_window && error->resourceid == s_x11_window &&
        (error->error_code == BadWindow || error->error_code == BadDrawable))
        end_without_window("The window was closed");
    return s_old_x_error ? s_old_x_error(display, error) : 0;
}

static void watch_x11_window(SDL_Window *window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    s_x11_window = info.info.x11.window;
    XErrorHandler old = XSetErrorHandler(on_x_error);
    if (old != on_x_error)
        s_old_x_error = old;
}

static int video_start(void)
{
    if (kova_video_started)
        return 1;
    // The window's own stop handling replaces SDL's; our stamps need X11's event times.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        kova_log("%s\n", SDL_GetError());
        return 0;
    }
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    const char *driver = SDL_GetCurrentVideoDriver();
    if (driver && strcmp(driver, "x11") == 0)
        XSetIOErrorHandler(on_display_lost);
    kova_video_started = 1;
    return 1;
}

static int depth_listed(int bits)
{
    for (int depth : listed_depths)
        if (bits == depth)
            return 1;
    return 0;
}

static int kova_mode_seen(const DisplayMode *list, int count, const SDL_DisplayMode *mode, int bits)
{
    for (int i = 0; i < count; i++)
        if (list[i].width == mode->w && list[i].height == mode->h && list[i].bits_per_pixel == bits)
            return 1;
    return 0;
}

const DisplayMode *kova_display_modes(void)
{
    if (kova_display_mode_list)
        return kova_display_mode_list;
    int count = video_start() ? SDL_GetNumDisplayModes(0) : 0;
    if (count < 0)
        count = 0;
    DisplayMode *list = (DisplayMode *)calloc((size_t)count + 2, sizeof *list);
    if (!list)
        return nullptr;
    int listed = 0;
    SDL_DisplayMode mode;
    if (kova_video_started && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        int bits = (int)SDL_BITSPERPIXEL(mode.format);
        if (depth_listed(bits)) {
            kova_log("Registry mode is %dx%dx%d@%dhz\n", mode.w, mode.h, bits, mode.refresh_rate);
            list[listed++] = {mode.w, mode.h, bits};
        } else {
            kova_log("Registry mode is %dx%dx%d@%dhz (ignored)\n", mode.w, mode.h, bits,
                     mode.refresh_rate);
        }
    }
    for (int i = 0; i < count && SDL_GetDisplayMode(0, i, &mode) == 0; i++) {
        int bits = (int)SDL_BITSPERPIXEL(mode.format);
        if (!depth_listed(bits)) {
            kova_log("Found mode %dx%dx%d@%dhz (ignored)\n", mode.w, mode.h, bits, mode.refresh_rate);
        } else if (!kova_mode_seen(list, listed, &mode, bits)) {
            list[listed++] = {mode.w, mode.h, bits};
            kova_log("Found mode %dx%dx%d@%dhz\n", mode.w, mode.h, bits, mode.refresh_rate);
        }
    }
    kova_display_mode_list = list;
    return list;
}

static int kova_desktop_size(int32_t *width, int32_t *height)
{
    SDL_DisplayMode mode;
    if (video_start() && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        *width = mode.w;
        *height = mode.h;
        return 1;
    }
    *width = 640;
    *height = 480;
    return 0;
}

int kova_display_mode_choose(const DisplayMode *list, int32_t width, int32_t height,
                             DisplayMode *chosen)
{
    int found = 0;
    for (const DisplayMode *m = list; m && m->width; m++)
        if (m->width >= width && m->height >= height &&
            (!found || m->width + m->height < chosen->width + chosen->height)) {
            *chosen = *m;
            found = 1;
        }
    return found;
}

// Puts the window in full screen at the listed mode that best holds width x height; 0 x 0 and
// requests no mode can hold use the desktop's own mode.
static int kova_display_set_mode(PlatformWindow *window, int32_t width, int32_t height)
{
    DisplayMode chosen = {};
    if (width == 0 || height == 0 ||
        !kova_display_mode_choose(kova_display_modes(), width, height, &chosen)) {
        kova_desktop_size(&window->mode_width, &window->mode_height);
        return SDL_SetWindowFullscreen(window->window, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
    }
    window->mode_width = chosen.width;
    window->mode_height = chosen.height;
    SDL_DisplayMode mode = {0, chosen.width, chosen.height, 0, nullptr};
    if (SDL_SetWindowDisplayMode(window->window, &mode) != 0)
        return 0;
    return SDL_SetWindowFullscreen(window->window, SDL_WINDOW_FULLSCREEN) == 0;
}

static void kova_window_set_busy(PlatformWindow *window, int busy)
{
    kova_mutex_lock(window->frame_mutex);
    window->busy = busy;
    kova_mutex_unlock(window->frame_mutex);
}

static int kova_window_enter_fullscreen(PlatformWindow *window, int32_t width, int32_t height)
{
    if (!(window->flags & KOVA_FLAG_RESIZABLE_GL))
        return 0;
    window->flags &= ~KOVA_FLAG_FULLSCREEN;
    kova_display_set_mode(window, width, height);
    window->flags |= KOVA_FLAG_FULLSCREEN;
    return 1;
}

static void kova_window_leave_fullscreen(PlatformWindow *window, int32_t width, int32_t height)
{
    window->flags &= ~KOVA_FLAG_FULLSCREEN;
    if (!(window->flags & KOVA_FLAG_RESIZABLE_GL))
        return;
    SDL_SetWindowFullscreen(window->window, 0);
    if (width == 0 || height == 0)
        kova_desktop_size(&width, &height);
    SDL_SetWindowSize(window->window, width, height);
    SDL_SetWindowPosition(window->window, 0, 0);
    SDL_ShowWindow(window->window);
}

int kova_window_set_mode(PlatformWindow *window, int32_t width, int32_t height, int32_t flags)
{
    window->mode_request = {1, (flags & KOVA_WINDOW_FULLSCREEN) != 0, width, height};
    return 1;
}

static void mode_request_apply(PlatformWindow *window)
{
    ModeRequest request = window->mode_request;
    window->mode_request.pending = 0;
    kova_window_set_busy(window, 1);
    if (request.fullscreen)
        kova_window_enter_fullscreen(window, request.width, request.height);
    else
        kova_window_leave_fullscreen(window, request.width, request.height);
    kova_window_set_busy(window, 0);
}

static int32_t key_scan(SDL_Scancode scancode)
{
    for (const ScancodeKey &key : scancode_keys)
        if (key.scancode == scancode)
            return key.scan;
    return 0;
}

// Follows the server's clock with every timed X11 event; input events keep their stamp for
// the key or button events SDL makes of them next.
static void server_event_seen(const SDL_SysWMmsg *message)
{
    ServerClock *c = &s_server_clock;
    c->input_type = 0;
    if (message->subsystem != SDL_SYSWM_X11)
        return;
    const XEvent *event = &message->msg.x11.event;
    Time time;
    switch (event->type) {
    case KeyPress:
    case KeyRelease:
        time = event->xkey.time;
        break;
    case ButtonPress:
    case ButtonRelease:
        time = event->xbutton.time;
        break;
    case MotionNotify:
        time = event->xmotion.time;
        break;
    case EnterNotify:
    case LeaveNotify:
        time = event->xcrossing.time;
        break;
    case PropertyNotify:
        time = event->xproperty.time;
        break;
    default:
        return;
    }
    int64_t now = clock_ms();
    uint32_t server_ms = (uint32_t)time;
    int64_t mapped = c->based ? c->clock_ms + (int32_t)(server_ms - c->server_ms) : now;
    if (mapped > now)
        mapped = now;
    c->based = 1;
    c->server_ms = server_ms;
    c->clock_ms = mapped;
    c->seen++;
    if (event->type == KeyPress || event->type == KeyRelease || event->type == ButtonPress ||
        event->type == ButtonRelease) {
        c->input_type = event->type;
        c->input_used = 0;
        c->input_ms = mapped;
    }
}

// The stamp of an SDL input event made from an X11 event of the given type, else now.
static int64_t input_stamp(int x_type, int key_or_button)
{
    ServerClock *c = &s_server_clock;
    if (c->input_type != x_type || (key_or_button && c->input_used))
        return clock_ms();
    if (key_or_button)
        c->input_used = 1;
    return c->input_ms;
}

static void push_character(PlatformWindow *window, int32_t character, int64_t ms)
{
    if (character != KOVA_RESERVED_CHARACTER)
        push_event_ms(window, character, 1, ms);
}

static void key_event(PlatformWindow *window, const SDL_KeyboardEvent *key)
{
    int down = key->type == SDL_KEYDOWN;
    int64_t ms = input_stamp(down ? KeyPress : KeyRelease, 1);
    int32_t scan = key_scan(key->keysym.scancode);
    if (scan)
        push_event_ms(window, KOVA_KEY_BASE + scan, down, ms);
    if (!down)
        return;
    for (const KeyCharacter &kc : key_characters)
        if (kc.scancode == key->keysym.scancode)
            push_character(window, kc.character, ms);
}

// Typed text arrives as UTF-8; the game takes characters up to 0xff.
static void text_event(PlatformWindow *window, const char *text)
{
    int64_t ms = input_stamp(KeyPress, 0);
    const unsigned char *p = (const unsigned char *)text;
    while (*p) {
        uint32_t c = *p++;
        int more = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : c >= 0xc0 ? 1 : 0;
        if (more)
            c &= 0x3fu >> more;
        for (; more > 0 && (*p & 0xc0) == 0x80; more--)
            c = (c << 6) | (*p++ & 0x3fu);
        if (more == 0 && c <= 0xff)
            push_character(window, (int32_t)c, ms);
    }
}

static void button_event(PlatformWindow *window, const SDL_MouseButtonEvent *button)
{
    int down = button->type == SDL_MOUSEBUTTONDOWN;
    int64_t ms = input_stamp(down ? ButtonPress : ButtonRelease, 1);
    int32_t code = button->button == SDL_BUTTON_LEFT     ? KOVA_MOUSE_LEFT
                   : button->button == SDL_BUTTON_MIDDLE ? KOVA_MOUSE_MIDDLE
                   : button->button == SDL_BUTTON_RIGHT  ? KOVA_MOUSE_RIGHT
                                                         : 0;
    if (code)
        push_event_ms(window, code, down, ms);
}

static void size_changed(PlatformWindow *window)
{
    kova_mutex_lock(window->frame_mutex);
    SDL_GL_GetDrawableSize(window->window, &window->client_width, &window->client_height);
    kova_mutex_unlock(window->frame_mutex);
    kova_log("WM_SIZE message %dx%d\n", window->client_width, window->client_height);
}

static void kova_window_proc(PlatformWindow *window, const SDL_Event *event)
{
    if (window->close_flag)
        return;
    kova_devices_route_event(window, event);
    switch (event->type) {
    case SDL_SYSWMEVENT:
        server_event_seen(event->syswm.msg);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        key_event(window, &event->key);
        break;
    case SDL_TEXTINPUT:
        text_event(window, event->text.text);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        button_event(window, &event->button);
        break;
    case SDL_WINDOWEVENT:
        if (event->window.event == SDL_WINDOWEVENT_CLOSE)
            kova_window_push_event_now(window, KOVA_EVENT_CLOSE, 1);
        else if (event->window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            size_changed(window);
        break;
    default:
        break;
    }
}

void kova_pump_messages(PlatformWindow *window)
{
    if (window->mode_request.pending)
        mode_request_apply(window);
    SDL_Event event;
    while (SDL_PollEvent(&event))
        kova_window_proc(window, &event);
}

// Asks the server for fresh times (property changes it answers at once) and waits a little for
// each answer, so the first input after open already maps closely onto our clock.
static void server_clock_calibrate(PlatformWindow *window)
{
    const char *driver = SDL_GetCurrentVideoDriver();
    if (!driver || strcmp(driver, "x11") != 0)
        return;
    kova_pump_messages(window);
    for (int round = 0; round < 3; round++) {
        uint32_t seen = s_server_clock.seen;
        int64_t give_up = clock_ms() + 200;
        SDL_SetWindowTitle(window->window, window->title);
        while (s_server_clock.seen == seen && clock_ms() < give_up) {
            kova_sleep(0, 0);
            kova_pump_messages(window);
        }
    }
}

static void read_options(void)
{
    if (kova_option_flags & 1)
        return;
    kova_option_flags |= 1;
    if (kova_option_bool("threaded", 0))
        kova_option_flags |= 4;
    kova_log("Options:\n");
    kova_log("%10s [%s]\n", "threaded:", (kova_option_flags & 4) ? "on" : "off");
    if (kova_option_flags & 4)
        kova_log("Window messages stay on the main thread\n");
}

static void gl_attributes(int32_t colour_bits, int32_t alpha_bits, int32_t depth_bits,
                          int32_t stencil_bits, int32_t accumulation_bits)
{
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    int red = 0, green = 0, blue = 0;
    if (colour_bits == 32 || colour_bits == 24)
        red = green = blue = 8;
    else if (colour_bits == 16)
        red = blue = 5, green = 6;
    else if (colour_bits == 15)
        red = green = blue = 5;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, red);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, green);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, blue);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, alpha_bits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth_bits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, stencil_bits);
    int accumulation = accumulation_bits / 4;
    SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, accumulation);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, accumulation);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, accumulation);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, accumulation);
}

static int kova_window_create(PlatformWindow *window)
{
    if (!video_start()) {
        kova_error("Can't register window class\n");
        return 0;
    }
    int32_t width = window->client_width, height = window->client_height;
    if (width == 0 || height == 0) {
        kova_desktop_size(&width, &height);
        window->client_width = width;
        window->client_height = height;
    }
    kova_log("Creating window\n");
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    window->window = SDL_CreateWindow(window->title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                      width, height,
                                      SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (!window->window) {
        kova_log("%s\n", SDL_GetError());
        kova_error("Can't create window!\n");
        return 0;
    }
    window->frame_mutex = kova_mutex_new();
    window->event_mutex = kova_mutex_new();
    if (!window->frame_mutex || !window->event_mutex) {
        kova_error("Can't create mutex\n");
        return 0;
    }
    window->cursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR);
    if (window->cursor)
        SDL_SetCursor(window->cursor);
    if (window->flags & KOVA_FLAG_FULLSCREEN)
        kova_display_set_mode(window, width, height);
    watch_x11_window(window->window);
    SDL_SetWindowData(window->window, "kova", window);
    if (SDL_GetWindowData(window->window, "kova") != window) {
        kova_error("Can't set window user data\n");
        return 0;
    }
    SDL_ShowWindow(window->window);
    SDL_RaiseWindow(window->window);
    SDL_SetWindowInputFocus(window->window);
    SDL_StartTextInput();
    return 1;
}

static void kova_window_destroy(PlatformWindow *window)
{
    kova_mutex_free(window->frame_mutex);
    kova_mutex_free(window->event_mutex);
    window->frame_mutex = window->event_mutex = nullptr;
    free(window->axis_names);
    window->axis_names = nullptr;
    if (window->devices) {
        kova_log("Closing input devices\n");
        kova_devices_close_all(window);
    }
    if (window->window) {
        kova_log("Destroying window\n");
        s_x11_window = 0;
        SDL_DestroyWindow(window->window);
        window->window = nullptr;
    }
    if (window->cursor)
        SDL_FreeCursor(window->cursor);
    kova_log("Window shutdown complete\n");
}

static void kova_window_close(PlatformWindow *window)
{
    window->close_flag = 1;
    kova_window_destroy(window);
    signals_give_back();
    free(window);
}

// The device list and the axis names; the axis names become a NULL-terminated block of their own.
static int devices_open(PlatformWindow *window)
{
    GrowArray *list = &window->axis_name_list;
    list->element_size = sizeof(const char *);
    list->items = malloc(16 * sizeof(const char *));
    list->capacity = list->items ? 16 : 0;
    list->count = 0;
    kova_dinput_init(window);
    int ok = kova_cursor_device_add(window) && kova_grow_array_append(list, nullptr);
    if (ok) {
        void *shrunk = realloc(list->items, (size_t)list->count * sizeof(const char *));
        window->axis_names = (const char **)(shrunk ? shrunk : list->items);
    } else {
        free(list->items);
    }
    *list = {};
    return ok;
}

// A window record with its devices but no system window, for tests of the devices.
PlatformWindow *kova_test_window_new(void)
{
    PlatformWindow *window = (PlatformWindow *)calloc(1, sizeof(PlatformWindow));
    if (!window)
        return nullptr;
    window->title = window->title_text;
    window->frame_mutex = kova_mutex_new();
    window->event_mutex = kova_mutex_new();
    if (!window->frame_mutex || !window->event_mutex || !devices_open(window)) {
        kova_test_window_free(window);
        return nullptr;
    }
    return window;
}

void kova_test_window_free(PlatformWindow *window)
{
    kova_window_destroy(window);
    free(window);
}

PlatformWindow *kova_gl_window_open(const char *title, int32_t client_width, int32_t client_height,
                                    int32_t flags, int32_t alpha_bits, int32_t depth_bits,
                                    int32_t stencil_bits, int32_t accumulation_bits)
{
    size_t title_len = strlen(title);
    PlatformWindow *window = (PlatformWindow *)calloc(1, sizeof(PlatformWindow) + title_len);
    if (!window)
        return nullptr;
    kova_display_modes();
    read_options();
    memcpy(window->title_text, title, title_len + 1);
    window->title = window->title_text;
    window->client_width = client_width;
    window->client_height = client_height;
    window->colour_bits = flags & 0xff;
    window->flags = KOVA_FLAG_RESIZABLE_GL;
    if (flags & KOVA_WINDOW_FULLSCREEN)
        window->flags |= KOVA_FLAG_FULLSCREEN;
    s_server_clock = {};
    signals_take();
    gl_attributes(window->colour_bits, alpha_bits, depth_bits, stencil_bits, accumulation_bits);
    if (!kova_window_create(window)) {
        kova_window_close(window);
        return nullptr;
    }
    if (!devices_open(window)) {
        kova_log("Out of memory\n");
        kova_window_close(window);
        return nullptr;
    }
    kova_alias_add("cursor-left", "Mouse Left");
    kova_alias_add("cursor-middle", "Mouse Middle");
    kova_alias_add("cursor-right", "Mouse Right");

    kova_log("Creating OpenGL context\n");
    window->gl_context = SDL_GL_CreateContext(window->window);
    if (!window->gl_context) {
        kova_log("%s\n", SDL_GetError());
        kova_log("Couldn't create OpenGL context\n");
        kova_window_close(window);
        return nullptr;
    }
    SDL_GL_GetDrawableSize(window->window, &window->client_width, &window->client_height);
    server_clock_calibrate(window);
    return window;
}

void kova_gl_window_close(PlatformWindow *window)
{
    if (!window)
        return;
    if (window->gl_context) {
        kova_log("Deleting OpenGL context\n");
        SDL_GL_MakeCurrent(window->window, nullptr);
        SDL_GL_DeleteContext(window->gl_context);
        window->gl_context = nullptr;
    }
    kova_window_close(window);
}

WindowFrame *kova_gl_begin_frame(PlatformWindow *window)
{
    if (!window->gl_context ||
        (SDL_GetWindowFlags(window->window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)))
        return nullptr;
    if (!kova_mutex_lock(window->frame_mutex))
        return nullptr;
    if (window->busy) {
        kova_mutex_unlock(window->frame_mutex);
        return nullptr;
    }
    WindowFrame *frame = &window->frame;
    frame->pixels = nullptr;
    frame->width = window->client_width;
    frame->height = window->client_height;
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window->window, &width, &height);
    if (width > 0 && height > 0) {
        frame->width = width;
        frame->height = height;
    }
    frame->bytes_per_row = 0;
    frame->reserved = 0;
    return frame;
}

int kova_gl_end_frame(PlatformWindow *window)
{
    if (!window->gl_context)
        return 0;
    int shown = !s_window_gone;
    if (shown)
        SDL_GL_SwapWindow(window->window);
    kova_mutex_unlock(window->frame_mutex);
    return shown;
}

int kova_stop_requested(void)
{
    return s_window_gone != 0;
}

int kova_gl_context_current(void)
{
    return SDL_WasInit(SDL_INIT_VIDEO) && SDL_GL_GetCurrentContext() != nullptr;
}

void *kova_gl_proc_address(const char *name)
{
    return kova_gl_context_current() ? SDL_GL_GetProcAddress(name) : nullptr;
}
