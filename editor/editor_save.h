// Saving the edited track into its folder, and the POV-Ray scene export.
#pragma once

// 1 when every file was written; what failed has been posted.
int editor_save_track(void);
int editor_export_pov(void);
