// The sample scenery's pictures: the sky box with its environment map, the lens flare elements,
// the trees and banner of the sample track's billboards, and the flaggers.
#pragma once

// "@" names of the pictures, as the track's files name them.
inline constexpr char SAMPLE_TREE_PINE[] = "@rabbithill/tree-pine.png";
inline constexpr char SAMPLE_TREE_BROAD[] = "@rabbithill/tree-broad.png";
inline constexpr char SAMPLE_BANNER[] = "@rabbithill/banner.png";

enum SampleFlaggerPicture {
    FLAGGER_STAND,
    FLAGGER_WALK,
    FLAGGER_BOARD_UP,
    FLAGGER_BOARD_SIDE,
    FLAGGER_BOARD_DOWN,
    FLAGGER_FLAG_BLUE,
    FLAGGER_FLAG_WHITE,
    FLAGGER_FLAG_CHECKERED,
    FLAGGER_FLAG_YELLOW,
    FLAGGER_PICTURES,
};
extern const char *const sample_flagger_pictures[FLAGGER_PICTURES];

enum SampleFlarePicture { FLARE_GLOW, FLARE_RING, FLARE_DISC, FLARE_PICTURES };
extern const char *const sample_flare_pictures[FLARE_PICTURES];

// The five sky faces "sky-n.ppm" ... "sky-u.ppm" and the angular map "sky-env.ppm" below
// folder, with a white sun disc toward sun (a unit vector); 1 / 0, the reason logged.
int sample_write_sky(const char *folder, const float sun[3]);
// The flare elements, the trees, the banner and the flaggers below folder; 1 / 0.
int sample_write_sprites(const char *folder);
