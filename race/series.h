// Points series: championships of several events with their standings files.
#pragma once

void series_load_all(void);      // start-up
void series_record_result(void); // records the active event's result once
