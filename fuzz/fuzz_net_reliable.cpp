// Any bytes as a run of server datagrams on the reliable path: each record is one length byte and
// that many bytes. Messages, acknowledgments and chat go through without a crash, and the queue of
// early messages stays in rising order within the window ahead of the expected number.
#include "net/net_client.h"
#include "net/net_reliable.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

static void check_queue(void)
{
    uint32_t expected = (uint32_t)net_recv_seq, last = expected;
    for (const ReliableMessage *m = net_recv_queue; m; m = m->next) {
        uint32_t seq = (uint32_t)m->seq;
        if (seq <= last || seq - expected > NET_RECEIVE_WINDOW || m->length < 6 ||
            m->length > NET_RECEIVE_SIZE)
            abort();
        last = seq;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    net_socket = -1; // sends fail with a name and are posted; nothing leaves the process
    size_t at = 0;
    int queued = 0;
    while (at < size) {
        size_t length = data[at++];
        if (length > size - at)
            length = size - at;
        uint8_t packet[NET_RECEIVE_SIZE + 1];
        memcpy(packet, data + at, length);
        at += length;
        if (length > 0 && packet[0] == NET_PKT_ACK) {
            net_handle_ack(packet, (int)length);
        } else if (length > 0 && packet[0] == NET_PKT_RELIABLE) {
            net_handle_reliable(packet, (int)length);
        } else if (queued < 8) {
            net_queue_reliable(NET_REL_TEXT, packet, (int)length);
            queued++;
        }
        net_reliable_resend();
        check_queue();
    }
    net_reliable_clear();
    return 0;
}
