// Auto pilot planning: the chains of lines each robot follows through the segments.
#pragma once

// Race start, after the lines are read and thinned: the best chains of every segment.
void autopilot_plan(void);
