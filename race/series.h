// Points series: championships of several events with their standings files.
#pragma once

#include "shell/widgets.h"

enum { SERIES_LIST_ENTRIES = 20 };

extern int series_count;
extern int series_page; // the page of the Points Series list
// The names of the list's page; null labels beyond the count.
extern WidgetButton series_entries[SERIES_LIST_ENTRIES];

void series_load_all(void);      // start-up
void series_record_result(void); // records the active event's result once
