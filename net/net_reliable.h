// Reliable messages, chat, and the simulated lag and loss of received datagrams.
#pragma once

extern double fake_lag; // seconds, 0..1
extern int fake_loss;   // percent, 0..100
