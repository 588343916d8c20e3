// The posted messages as tests read them.
#pragma once

#include <string>
#include <vector>

// Messages posted since the mark, oldest first.
int message_mark();
std::vector<std::string> messages_since(int mark);
// The text of the n-th newest posted message.
std::string newest_message(int n = 0);
