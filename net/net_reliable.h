// Reliable messages, chat, and the simulated lag and loss of received datagrams.
#pragma once

extern double fake_lag; // seconds, 0..1
extern int fake_loss;   // percent, 0..100

extern double last_chat_time; // game_clock when the last chat line was taken; 0 at start

// A chat line for the race server: 0 when refused (a line within 2 s of the last one), else 1
// with the line queued online or "Not connected to server" posted offline.
int net_queue_text(const char *text);
