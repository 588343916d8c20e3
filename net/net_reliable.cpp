// Reliable messages and simulated lag. Only the lag and loss switches exist so far.
#include "net/net_reliable.h"

double fake_lag;
int fake_loss;
