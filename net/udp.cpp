// The UDP socket wrapper over BSD sockets. The error names are the ones the player has always
// seen, so the platform's errno values are mapped onto them.
#include "net/udp.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

// Opens, binds and uses IPv4 datagram sockets, reporting failure by the return value and its
// reason in udp_last_error. The socket calls clear that name on entry, so it must be read before
// the next call. udp_resolve and udp_receive fill a NetAddress, which udp_send turns back into the
// system's structure. Port and address stay in network byte order on that path and are copied
// without conversion.
int udp_started;
const char *udp_last_error;

// Includes the terminator, so the longest name accepted has 255 characters.
enum { HOST_NAME_SIZE = 256 };

static void start(void)
{
    // BSD sockets need no start-up; the flag keeps the same life as the library it stands for.
    udp_started = 1;
}

// Returns literals, so the pointer stays valid. Null marks what is normal on a non-blocking
// socket: nothing waiting, no room to send, or an interruption by a signal.
static const char *error_name(int error)
{
    switch (error) {
    case EINTR:
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Where both constants are equal, a second label with the same value would not compile.
    case EWOULDBLOCK:
#endif
        return nullptr;
    case EFAULT:
        return "WSAEFAULT";
    case EINVAL:
        return "WSAEINVAL";
    case EINPROGRESS:
    case EALREADY:
        return "WSAEINPROGRESS";
    case ENOTSOCK:
    case EBADF:
        return "WSAENOTSOCK";
    case EMSGSIZE:
        return "WSAEMSGSIZE";
    case EOPNOTSUPP:
        return "WSAEOPNOTSUPP";
    case ENETDOWN:
    case ENETUNREACH:
        return "WSAENETDOWN";
    case ENETRESET:
        return "WSAENETRESET";
    case ECONNRESET:
    case ECONNREFUSED: // an ICMP port-unreachable, which the other platform reports as a reset
        return "WSAECONNRESET";
    case EISCONN:
        return "WSAEISCONN";
    case ESHUTDOWN:
    case EPIPE:
        return "WSAESHUTDOWN";
    case ETIMEDOUT:
        return "WSAETIMEDOUT";
    default:
        return "Programmer too lazy error";
    }
}

// Must run straight after the failed call, before another one can change errno.
static void set_error(void)
{
    udp_last_error = error_name(errno);
}

// The digits after the last ':' as a port; -1 when they are not a number.
static int parse_port(const char *text)
{
    if (!*text)
        return -1;
    long value = 0;
    for (const char *p = text; *p; p++) {
        if (*p < '0' || *p > '9')
            return -1;
        value = value * 10 + (*p - '0');
        // Stopping here also keeps value from overflowing on a long run of digits; "70000" fails
        // at its last digit.
        if (value > 65535)
            return -1;
    }
    return (int)value;
}

int udp_resolve(NetAddress *address, const char *name, int default_port)
{
    udp_last_error = nullptr;
    if (!udp_started)
        start();
    memset(address, 0, sizeof *address);
    // Length and family are set before the lookup, so after a failure they are filled while
    // address and port are 0.
    address->length = (int32_t)sizeof(sockaddr_in);
    address->family = AF_INET;

    size_t length = strlen(name);
    if (length >= HOST_NAME_SIZE)
        return 0;
    char host[HOST_NAME_SIZE];
    memcpy(host, name, length + 1);
    int port = default_port;
    // "host:19801" gives the host "host" and port 19801. With "host:abc" the port is not a number,
    // so the whole text is looked up with the default port.
    char *colon = strrchr(host, ':');
    if (colon) {
        int given = parse_port(colon + 1);
        if (given >= 0) {
            port = given;
            *colon = 0;
        }
    }

    addrinfo hints;
    memset(&hints, 0, sizeof hints);
    // Restricts the results to IPv4, which the cast to sockaddr_in below depends on.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found)
        return 0;
    const sockaddr_in *first = (const sockaddr_in *)found->ai_addr;
    // Only the first result is used, and its values are copied out before the list is freed.
    address->address = first->sin_addr.s_addr;
    address->port = htons((uint16_t)port);
    freeaddrinfo(found);
    return 1;
}

int udp_open(void)
{
    udp_last_error = nullptr;
    if (!udp_started)
        start();
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) {
        set_error();
        return -1;
    }
    // The present flags are read first so that adding O_NONBLOCK keeps them. On a blocking socket,
    // a receive with nothing waiting would stop the caller.
    int flags = fcntl(s, F_GETFL, 0);
    if (flags < 0 || fcntl(s, F_SETFL, flags | O_NONBLOCK) < 0) {
        // Before close, which can change errno.
        set_error();
        close(s);
        return -1;
    }
    return s;
}

void udp_close(int socket)
{
    udp_last_error = nullptr;
    // The -1 of a socket that was not opened is accepted and ignored.
    if (socket >= 0)
        close(socket);
}

static sockaddr_in to_socket_address(const NetAddress *address)
{
    sockaddr_in out;
    memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    out.sin_port = address->port;
    out.sin_addr.s_addr = address->address;
    return out;
}

int udp_send(int socket, const void *bytes, int length, const NetAddress *address)
{
    udp_last_error = nullptr;
    sockaddr_in to = to_socket_address(address);
    ssize_t sent;
    // Only an interruption by a signal is retried. A full send buffer returns -1 with a null name,
    // leaving any repeat to the caller.
    do
        sent = sendto(socket, bytes, (size_t)length, MSG_NOSIGNAL, (const sockaddr *)&to, sizeof to);
    while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        set_error();
        return -1;
    }
    return (int)sent;
}

int udp_receive(int socket, void *buffer, int size, NetAddress *address)
{
    udp_last_error = nullptr;
    sockaddr_in from;
    socklen_t from_length = sizeof from;
    memset(&from, 0, sizeof from);
    // MSG_TRUNC gives the datagram's real length, so one too long for the buffer is refused
    // rather than handed on cut short.
    ssize_t got = recvfrom(socket, buffer, size > 0 ? (size_t)size : 0, MSG_TRUNC, (sockaddr *)&from,
                           &from_length);
    if (got < 0) {
        set_error();
        return -1;
    }
    // The datagram has already left the socket, so the next call gets the one behind it.
    if (got > size) {
        udp_last_error = "WSAEMSGSIZE";
        return -1;
    }
    address->length = (int32_t)sizeof(sockaddr_in);
    address->family = AF_INET;
    address->port = from.sin_port;
    address->address = from.sin_addr.s_addr;
    return (int)got;
}

int udp_bind(int socket, const char *address, int port)
{
    udp_last_error = nullptr;
    sockaddr_in local;
    memset(&local, 0, sizeof local);
    local.sin_family = AF_INET;
    local.sin_port = htons((uint16_t)port);
    // The range is tested because the 16-bit cast would turn 65536 into 0, meaning any free port.
    // inet_pton takes only dotted numbers, so a host name is refused here.
    if (port < 0 || port > 65535 || inet_pton(AF_INET, address, &local.sin_addr) != 1) {
        udp_last_error = "WSAEINVAL";
        return -1;
    }
    socklen_t length = sizeof local;
    // getsockname reads back the port the system chose when 0 was asked for. If either call fails,
    // the socket stays open and remains the caller's to close.
    if (bind(socket, (const sockaddr *)&local, sizeof local) != 0 ||
        getsockname(socket, (sockaddr *)&local, &length) != 0) {
        set_error();
        return -1;
    }
    return ntohs(local.sin_port);
}

void udp_cleanup(void)
{
    // Open sockets are not closed here; the next udp_resolve or udp_open sets the flag again.
    udp_started = 0;
}
