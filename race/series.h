// Points series: championships of several events with their standings files.
#pragma once

extern int series_count;
extern int series_page; // of the Points Series list

void series_load_all(void);      // start-up
void series_record_result(void); // records the active event's result once
