// The config file "config" in the home folder: one key=value line per setting, read at start-up
// and written in full at exit.
#pragma once

struct SettingBinding;

// No file leaves every setting as it is; a line whose key or value does not fit is skipped.
void config_read(void);
// Writes a temporary file beside it and renames it into place, so a write that fails keeps the
// old file; nothing is reported when the file cannot be made.
void config_write(void);

// A binding from its stored text: "(k)name" or a bare name binds a key, "(min,max)name" an
// axis with its range. The key code and axis are resolved at start-up. An axis range that is
// not finite, or empty, leaves the binding as it was: 0.
int config_parse_binding(SettingBinding *binding, const char *text);
