// Menu keys of synthetic codes for the tests that press keys without a window.
#pragma once

#include "shell/menu.h"

inline constexpr MenuKeys TEST_MENU_KEYS = {0x1001, 0x1002, 0x1003, 0x1004, 0x1005, 0x1006,
                                            0x1007, 0x1008, 0x2000, 0x2001, 0x1009, 0x100a};
