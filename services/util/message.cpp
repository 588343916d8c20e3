// The message log: a ring of 1000 short lines, of which the newest few show over the game.
#include "services/util/message.h"

#include "platform/kova.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

// Both posting functions end in msg_print, which logs the full text and then keeps a shortened
// copy in the ring.
MessageLog message_log;
double game_clock;
int debug_level;

void msg_print(const char *text)
{
    size_t len = strlen(text);
    // Adds a newline only where the text lacks one.
    kova_log(len > 0 && text[len - 1] == '\n' ? "%s" : "%s\n", text);

    char *line = message_log.lines[message_log.next];
    size_t keep = len < MESSAGE_LINE_SIZE - 1 ? len : MESSAGE_LINE_SIZE - 1;
    memcpy(line, text, keep);
    line[keep] = '\0';
    message_log.next = (message_log.next + 1) % MESSAGE_LOG_LINES;

    if (message_log.shown < MESSAGE_SHOWN_MAX)
        message_log.shown++;
    // Each message restarts the two seconds.
    message_log.expiry = game_clock + 2.0;
}

void msg_printf(const char *format, ...)
{
    char text[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    msg_print(text);
}
