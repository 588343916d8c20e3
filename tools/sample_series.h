// The sample points series on the sample track.
#pragma once

inline constexpr char SAMPLE_SERIES_FILE[] = "rabbithill_cup.series";
inline constexpr char SAMPLE_SERIES_NAME[] = "Rabbit Hill Cup";

// Writes SAMPLE_SERIES_FILE into folder; 1 / 0, the reason logged.
int sample_write_series(const char *folder);
