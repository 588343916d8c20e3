// Auto pilot lines: learning, the line table of the loaded track and its line files.
#pragma once

void lines_save(const char *name); // the whole table into the track folder's file name
void lines_table_empty(void);      // every slot of the line table back to empty
