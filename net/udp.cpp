// The UDP socket wrapper. No socket is opened yet, so there is nothing to release at exit.
#include "net/udp.h"

void udp_cleanup(void)
{
}
