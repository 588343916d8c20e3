// Standings. No race runs yet, so the order stays empty.
#include "race/standings.h"

StandingsEntry standings[MAX_RIDERS];
int standings_count;
int results_final;
StandingsEntry final_standings[MAX_RIDERS];
int final_standings_count;

void standings_update(void)
{
}
