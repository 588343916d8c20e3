// The config file "config" in the home folder: one key=value line per setting, read at start-up
// and written in full at exit.
#pragma once

void config_read(void);  // no file leaves the defaults
void config_write(void); // nothing is written when the file cannot be made
