// The track editor: entered as a camera mode, it gets the keys, ticks and draws its own view.
#pragma once

extern int editor_enabled; // "--editor": Tab reaches the editor

int editor_key(int code, int down); // 1 when the event is consumed
void editor_tick(void);
void editor_draw(void);
