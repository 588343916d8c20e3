// Command-line options: long options that override the config file and the defaults for one
// run, and at most one demo file to play.
#pragma once

// The run options that only the shell reads; one record for the run.
struct ShellOptions {
    int show_hud;        // 0 hides the HUD and the text overlay
    int show_pause_text; // 0 hides "Paused"
    int record_video;    // every drawn frame to standard output
    int gl_finish;       // glFinish before each swap
    float lock_fps;      // frames per second of a fixed frame time; 0 or less: off
    int warp;            // every frame runs 100 ticks, and finished races restart
    int nosound;
    const char *record_audio_name; // the raw audio capture file, or null
    int window_depth;              // colour bits given to the window
    float chase_center[3];         // the chase camera's aim point on the bike's frame
};

extern ShellOptions shell_options;

// The matcher's place in argv.
struct ArgCursor {
    int remaining;
    char **next;
    int options_ended; // "--" was consumed: no option matches any more
};

// 1 when the next argument is the option name, which is then consumed. value_out null: a flag,
// matched exactly. Otherwise a value option, "name value" or "name=value"; a name that is the
// last argument gets a null value. A "--" met by a value option ends the options, is consumed,
// and gives 0.
int option_match(ArgCursor *cursor, const char *name, const char **value_out);

enum OptionsResult {
    OPTIONS_RUN,        // go on starting the game
    OPTIONS_EXIT_OK,    // "--open-home" did its work: end with status 0
    OPTIONS_EXIT_ERROR, // the reason is on standard error: end with status 1
};

// Parses every argument the cursor holds.
OptionsResult options_parse(ArgCursor *cursor);
