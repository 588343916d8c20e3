// The posted messages as tests read them.
#include "tests/support/test_messages.h"

#include "services/util/message.h"

// Reads the message log as a ring, from a marked write index round to the current one.
int message_mark()
{
    return message_log.next;
}

std::vector<std::string> messages_since(int mark)
{
    std::vector<std::string> lines;
    for (int k = mark; k != message_log.next; k = (k + 1) % MESSAGE_LOG_LINES)
        lines.push_back(message_log.lines[k]);
    return lines;
}

std::string newest_message(int n)
{
    // With next and n both 0, -1 keeps its sign through the first remainder; adding the size makes
    // it the last line.
    int k = ((message_log.next - 1 - n) % MESSAGE_LOG_LINES + MESSAGE_LOG_LINES) % MESSAGE_LOG_LINES;
    return message_log.lines[k];
}
