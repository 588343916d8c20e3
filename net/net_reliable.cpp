// Reliable messages and simulated lag. Only the lag and loss switches and the chat line's spam
// rule exist so far: nothing is queued, as there is no connection to send it on.
#include "net/net_reliable.h"

#include "net/net_client.h"
#include "services/util/message.h"

double fake_lag;
int fake_loss;
double last_chat_time; // the run's first line is taken once game_clock passes 2 s

static const double CHAT_INTERVAL = 2.0; // seconds between two chat lines

int net_queue_text(const char *text)
{
    (void)text;
    if (game_clock <= last_chat_time + CHAT_INTERVAL) {
        msg_print("No one likes a spammer");
        return 0;
    }
    last_chat_time = game_clock;
    if (net_socket == -1)
        msg_print("Not connected to server");
    return 1;
}
