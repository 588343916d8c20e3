// The settings only the shell reads, beside the shared records of services/settings.
#pragma once

#include "services/settings/settings.h"
#include "shell/widgets.h"

extern SettingText console_line; // the console's command line; not stored in the config file

extern int xres, yres; // the windowed size, kept in the config file
// The window sides that can work; others are refused on the command line and in the config.
inline constexpr int WINDOW_SIZE_MIN = 64, WINDOW_SIZE_MAX = 16384;
