// The shell's answers to the network client: the local rider, the settings and menus it asks about.
#pragma once

// Sets net_hooks; start-up calls it once.
void net_shell_install(void);
