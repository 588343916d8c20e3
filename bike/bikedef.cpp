// The eighteen built-in bike definitions and their lookup.
//
// Most of a definition is the same for every bike: the chassis geometry, the suspension ranges,
// the rider. What differs is one row each of the table below (engine kind, model and texture
// base, three masses, drivetrain, shift points, full-throttle torque). The records are composed
// from those rows at compile time, so the table stays as it is written and the records are
// constant data from the start of the program.
#include "bike/bikedef.h"

#include "services/util/message.h"

#include <stdio.h>
#include <string.h>

// Builds constant bike records and answers queries about them. Rows feed make_names, which writes
// the file names, and make_defs then joins each row with its names, so the finished records hold
// pointers into the earlier tables. bike_definitions lists the records and ends with a null, which
// is what stops the loops in bikedef_find and bikedef_lookup. The record found there is passed to
// bikedef_torque, or to the functions that turn a setting from 0 to 1 into millimetres or kg/mm. A
// name without a year, such as "av250", must go through bike_alias before it can match exactly.
const float bike_rider_points[BIKE_RIDER_POINTS][3] = {
    {-1.456f, 0.875f, 0.01f}, // left elbow
    {1.456f, 0.875f, 0.01f},  // right elbow
    {-0.556f, 0.875f, 0.01f}, // left shoulder
    {0.556f, 0.875f, 0.01f},  // right shoulder
    {-0.269f, -2.208f, 0.01f}, // left knee
    {0.269f, -2.208f, 0.01f},  // right knee
    {-0.269f, -0.88f, 0.01f},  // left hip
    {0.269f, -0.88f, 0.01f},   // right hip
    {0.0f, -0.88f, 0.01f},     // pelvis
};

// An entry's index times 500 is its engine speed in rpm (see bikedef_torque), so a row's own
// values run from 2500 rpm at entry 5 to 14000 rpm at entry 28.
constexpr int TORQUE_OWN_FIRST = 5; // torque_open entries that differ between rows: 5 to 28
constexpr int TORQUE_OWN_COUNT = 24;
constexpr int NAME_SIZE = 40;

// Torque with the throttle shut, negative from entry 4 (2000 rpm) on, so the engine brakes. The
// small positive values in entries 0 and 1 push an engine that has almost stopped.
constexpr float FOUR_STROKE_CLOSED[BIKE_TORQUE_ENTRIES] = {
    2, 1, 0, 0, -1, -1, -2, -2, -3, -3, -4, -4, -5, -5, -6, -6, -7, -7, -8, -8, -9, -9, -10, -10,
    -11, -11, -12, -12, -13, -13, -14, -14, -15, -15, -16, -16, -17, -17, -18, -18, -19, -19,
    -20, -20, -21, -21, -22, -22, -23, -23,
};

// Brakes less than the four-stroke curve from entry 6 to entry 20 (3000 to 10000 rpm): -4 against
// -7 at entry 16, for example. From entry 21 on the two curves are equal.
constexpr float TWO_STROKE_CLOSED[BIKE_TORQUE_ENTRIES] = {
    2, 1, 0, 0, -1, -1.2f, -1.4f, -1.6f, -1.8f, -2, -2.25f, -2.5f, -2.75f, -3, -3.33f, -3.67f,
    -4, -5, -6, -7, -8, -9, -10, -10, -11, -11, -12, -12, -13, -13, -14, -14, -15, -15, -16, -16,
    -17, -17, -18, -18, -19, -19, -20, -20, -21, -21, -22, -22, -23, -23,
};

// Every full-throttle curve starts with five entries of 5 and ends with this run (entries 29
// to 49); rows differ only in entries 5 to 28.
constexpr float TORQUE_OPEN_TAIL[BIKE_TORQUE_ENTRIES - TORQUE_OWN_FIRST - TORQUE_OWN_COUNT] = {
    -1, -2, -2, -3, -3, -4, -4, -5, -5, -6, -6, -7, -7, -8, -8, -9, -9, -10, -10, -11, -11,
};

// The peak of 20.39 is the thirteenth value, entry 17, so 8500 rpm. The closing 0 is entry 28. An
// initializer that is too short would still compile and be filled up with zeros, so count 24
// values when editing a curve.
constexpr float AV250_2009_OPEN[TORQUE_OWN_COUNT] = {
    6.4f, 7.9f, 9.4f, 10.8f, 12.3f, 13.8f, 15.3f, 16.3f, 17.76f, 19.1f, 19.9f, 20.27f,
    20.39f, 20.23f, 19.99f, 19.21f, 18.69f, 18.23f, 17.21f, 16.61f, 15.92f, 15.21f, 13.97f, 0,
};

// The drop to 2.1 is entry 25 (12500 rpm) and the first 0 is entry 26. Rounding in bikedef_torque
// selects entry 26 from 12750 rpm, exactly this bike's rev limit, so moving one means moving the
// other.
constexpr float AV125_OPEN[TORQUE_OWN_COUNT] = {
    5.7f, 6.4f, 7.2f, 7.9f, 8.6f, 9.453804f, 10.217747f, 10.329156f, 10.66583f, 11.404588f,
    12.465015f, 13.261586f, 14.149811f, 14.764274f, 15.811625f, 15.966424f, 15.9064f,
    15.756339f, 15.116952f, 12.736374f, 2.100845f, 0, 0, -1,
};

// The curves from here to the table are our own: smooth rises from 5 lb·ft at 2000 rpm to a
// peak of 19-20.2 lb·ft at 8500-9500 rpm (four-strokes) or 16.2-17 lb·ft at 9500-10500 rpm
// (two-strokes), a gentle fall, and the cut at the rev limit. Years of one model stay close;
// the older av250s are the 2009 curve a little weaker.
constexpr float AV250_2008_OPEN[TORQUE_OWN_COUNT] = {
    6.34f, 7.82f, 9.31f, 10.69f, 12.18f, 13.66f, 15.15f, 16.14f, 17.58f, 18.91f, 19.7f, 20.07f,
    20.19f, 20.03f, 19.79f, 19.02f, 18.5f, 18.05f, 17.04f, 16.44f, 15.76f, 15.06f, 13.83f, 0,
};

// About 2.5 % below the 2009 curve: its peak is 19.88 against 20.39, at the same 8500 rpm.
constexpr float AV250_2007_OPEN[TORQUE_OWN_COUNT] = {
    6.24f, 7.7f, 9.17f, 10.53f, 11.99f, 13.46f, 14.92f, 15.89f, 17.32f, 18.62f, 19.4f, 19.76f,
    19.88f, 19.72f, 19.49f, 18.73f, 18.22f, 17.77f, 16.78f, 16.19f, 15.52f, 14.83f, 13.62f, 0,
};

// Peaks at entry 18, 9000 rpm, 500 rpm later than the av250 and cz250 curves.
constexpr float BK250F_2009_OPEN[TORQUE_OWN_COUNT] = {
    6.4f, 7.84f, 9.29f, 10.74f, 12.15f, 13.52f, 14.8f, 15.99f, 17.06f, 17.99f, 18.75f, 19.32f,
    19.68f, 19.8f, 19.44f, 18.92f, 18.31f, 17.64f, 16.91f, 16.14f, 15.33f, 14.48f, 13.6f, 0,
};

constexpr float BK250F_2008_OPEN[TORQUE_OWN_COUNT] = {
    6.38f, 7.8f, 9.23f, 10.66f, 12.06f, 13.4f, 14.67f, 15.85f, 16.9f, 17.81f, 18.56f, 19.12f,
    19.48f, 19.6f, 19.25f, 18.74f, 18.14f, 17.47f, 16.76f, 16.0f, 15.2f, 14.37f, 13.5f, 0,
};

constexpr float BK250F_2007_OPEN[TORQUE_OWN_COUNT] = {
    6.36f, 7.76f, 9.18f, 10.58f, 11.96f, 13.29f, 14.54f, 15.7f, 16.74f, 17.64f, 18.38f, 18.93f,
    19.28f, 19.4f, 19.06f, 18.55f, 17.96f, 17.31f, 16.61f, 15.86f, 15.07f, 14.25f, 13.4f, 0,
};

constexpr float CZ250_2009_OPEN[TORQUE_OWN_COUNT] = {
    6.54f, 8.12f, 9.72f, 11.3f, 12.84f, 14.31f, 15.67f, 16.9f, 17.98f, 18.86f, 19.53f, 19.95f,
    20.1f, 19.8f, 19.37f, 18.87f, 18.31f, 17.7f, 17.06f, 16.39f, 15.69f, 14.96f, 14.2f, 0,
};

constexpr float CZ250_2008_OPEN[TORQUE_OWN_COUNT] = {
    6.52f, 8.08f, 9.66f, 11.22f, 12.74f, 14.18f, 15.53f, 16.75f, 17.81f, 18.68f, 19.34f, 19.75f,
    19.9f, 19.61f, 19.18f, 18.69f, 18.14f, 17.54f, 16.91f, 16.25f, 15.56f, 14.84f, 14.1f, 0,
};

constexpr float CZ250_2007_OPEN[TORQUE_OWN_COUNT] = {
    6.5f, 8.04f, 9.6f, 11.14f, 12.63f, 14.06f, 15.39f, 16.59f, 17.63f, 18.5f, 19.15f, 19.56f,
    19.7f, 19.41f, 19.0f, 18.51f, 17.97f, 17.39f, 16.77f, 16.11f, 15.44f, 14.73f, 14.0f, 0,
};

// Has the latest peak of the four-strokes: 19.5 at entry 19, 9500 rpm.
constexpr float DN250F_2009_OPEN[TORQUE_OWN_COUNT] = {
    6.28f, 7.59f, 8.92f, 10.25f, 11.55f, 12.82f, 14.03f, 15.16f, 16.21f, 17.14f, 17.94f, 18.6f,
    19.09f, 19.39f, 19.5f, 19.09f, 18.49f, 17.8f, 17.02f, 16.19f, 15.3f, 14.37f, 13.4f, 0,
};

constexpr float DN250F_2008_OPEN[TORQUE_OWN_COUNT] = {
    6.26f, 7.56f, 8.87f, 10.17f, 11.46f, 12.71f, 13.9f, 15.02f, 16.05f, 16.97f, 17.76f, 18.41f,
    18.89f, 19.19f, 19.3f, 18.9f, 18.31f, 17.62f, 16.86f, 16.04f, 15.17f, 14.26f, 13.3f, 0,
};

// Also the 2006 special edition's, which differs only in its texture.
constexpr float DN250F_2007_OPEN[TORQUE_OWN_COUNT] = {
    6.24f, 7.52f, 8.81f, 10.1f, 11.37f, 12.6f, 13.78f, 14.88f, 15.9f, 16.8f, 17.58f, 18.22f,
    18.7f, 19.0f, 19.1f, 18.7f, 18.13f, 17.45f, 16.7f, 15.9f, 15.04f, 14.14f, 13.2f, 0,
};

constexpr float BK125_OPEN[TORQUE_OWN_COUNT] = {
    5.94f, 6.91f, 7.89f, 8.87f, 9.83f, 10.78f, 11.69f, 12.55f, 13.36f, 14.1f, 14.75f, 15.31f,
    15.77f, 16.11f, 16.33f, 16.4f, 15.82f, 14.98f, 13.99f, 12.9f, 2.1f, 0, 0, -1,
};

// Revs 1000 rpm higher than the others, so its cut comes two entries later.
constexpr float CZ125_OPEN[TORQUE_OWN_COUNT] = {
    5.92f, 6.86f, 7.81f, 8.76f, 9.71f, 10.64f, 11.54f, 12.4f, 13.22f, 13.98f, 14.66f, 15.27f,
    15.8f, 16.22f, 16.54f, 16.73f, 16.8f, 16.38f, 15.77f, 15.05f, 14.26f, 13.4f, 2.1f, 0,
};

// Peaks at entry 19, 9500 rpm, earlier than the other two-strokes, which peak at 10000 or 10500
// rpm.
constexpr float DN125_OPEN[TORQUE_OWN_COUNT] = {
    5.99f, 7.0f, 8.03f, 9.05f, 10.06f, 11.04f, 11.97f, 12.85f, 13.66f, 14.37f, 14.99f, 15.5f,
    15.88f, 16.12f, 16.2f, 15.76f, 15.11f, 14.35f, 13.51f, 12.6f, 2.1f, 0, 0, -1,
};

constexpr float EX125_OPEN[TORQUE_OWN_COUNT] = {
    5.99f, 7.01f, 8.04f, 9.07f, 10.09f, 11.08f, 12.04f, 12.95f, 13.8f, 14.57f, 15.26f, 15.86f,
    16.34f, 16.7f, 16.92f, 17.0f, 16.37f, 15.46f, 14.39f, 13.2f, 2.1f, 0, 0, -1,
};

// Ratios fall from the lowest gear to the highest. The -1 in last place is not a ratio: this
// gearbox has five gears, and make_def copies the -1 unchanged, so code that reads gear_ratios has
// to test for it before using the value.
constexpr float AV250_GEARS[BIKE_GEARS] = {2.142857f, 1.75f, 1.45f, 1.2272727f, 1.0416666f, -1};
constexpr float BK250F_GEARS[BIKE_GEARS] = {2.142857f, 1.7857143f, 1.4444444f, 1.2f, 1.0526316f, -1};
constexpr float CZ250_GEARS[BIKE_GEARS] = {2.1538463f, 1.7647059f, 1.4705882f, 1.2380953f, 1.0909091f, -1};
constexpr float DN250F_GEARS[BIKE_GEARS] = {2.142857f, 1.75f, 1.45f, 1.2272727f, 1.0416666f, -1};
constexpr float AV125_GEARS[BIKE_GEARS] = {2.357143f, 1.8666667f, 1.5789474f, 1.2941177f, 1.1333333f, -1};
constexpr float BK125_GEARS[BIKE_GEARS] = {2.3846154f, 1.8571428f, 1.5294118f, 1.2941177f, 1.125f, 1};
constexpr float CZ125_GEARS[BIKE_GEARS] = {2.0714285f, 1.6875f, 1.4444444f, 1.2f, 1.0526316f, 0.95f};
constexpr float DN125_GEARS[BIKE_GEARS] = {2.3846154f, 1.9333333f, 1.5882353f, 1.3529412f, 1.2f, 1.0952381f};
constexpr float EX125_GEARS[BIKE_GEARS] = {2.4615386f, 2, 1.6470588f, 1.4f, 1.2105263f, 1.0909091f};

namespace {
struct BikeRow {
    const char *name;
    int32_t two_stroke;
    const char *model;   // replaces "av250" in the six bike-specific model names
    const char *texture; // the bike texture's base
    float frame_mass, fork_mass, swingarm_mass;
    float primary_ratio;
    float front_sprocket, rear_sprocket;
    const float *gear_ratios;
    float downshift_rpm, upshift_rpm, rev_limit_rpm;
    const float *torque_open; // entries 5 to 28
};
} // namespace

// The order matters beyond looks: bikedef_lookup falls back to the first row whose name fits, now
// bk250f(2009) or av125, so inserting or moving rows can change the substitute. Each row needs
// downshift_rpm below upshift_rpm below rev_limit_rpm, as all have now. With fewer rows than
// BIKE_DEFINITIONS the rest would hold null strings, which join_name cannot read at compile time,
// so the build would fail.
constexpr BikeRow BIKE_ROWS[BIKE_DEFINITIONS] = {
    {"av250(2009)", 0, "av250", "av250", 4.24f, 0.703125f, 0.504375f, 3.1666667f, 13, 51, AV250_GEARS, 8000, 12500, 13250, AV250_2009_OPEN},
    {"bk250f(2009)", 0, "bk250f", "bk250f", 4.24f, 0.703125f, 0.504375f, 3.35f, 13, 48, BK250F_GEARS, 8000, 12500, 13250, BK250F_2009_OPEN},
    {"cz250(2009)", 0, "cz250", "cz250", 4.24f, 0.703125f, 0.504375f, 3.2105262f, 13, 48, CZ250_GEARS, 8000, 12500, 13250, CZ250_2009_OPEN},
    {"dn250f(2009)", 0, "dn250f", "dn250f", 4.24f, 0.703125f, 0.504375f, 3.3529413f, 13, 48, DN250F_GEARS, 8000, 12500, 13250, DN250F_2009_OPEN},
    {"av250(2008)", 0, "av250", "av250", 4.24f, 0.703125f, 0.504375f, 3.1666667f, 13, 51, AV250_GEARS, 8000, 12500, 13250, AV250_2008_OPEN},
    {"bk250f(2008)", 0, "bk250f", "bk250f", 4.24f, 0.703125f, 0.504375f, 3.35f, 13, 48, BK250F_GEARS, 8000, 12500, 13250, BK250F_2008_OPEN},
    {"cz250(2008)", 0, "cz250", "cz250", 4.24f, 0.703125f, 0.504375f, 3.2105262f, 13, 48, CZ250_GEARS, 8000, 12500, 13250, CZ250_2008_OPEN},
    {"dn250f(2008)", 0, "dn250f", "dn250f", 4.24f, 0.703125f, 0.504375f, 3.3529413f, 13, 48, DN250F_GEARS, 8000, 12500, 13250, DN250F_2008_OPEN},
    {"av125", 1, "av125", "av125", 3.65375f, 0.7396875f, 0.541875f, 3.15f, 13, 52, AV125_GEARS, 9400, 12000, 12750, AV125_OPEN},
    {"bk125", 1, "bk125", "bk125", 3.65375f, 0.7396875f, 0.541875f, 3.2f, 13, 51, BK125_GEARS, 9400, 12000, 12750, BK125_OPEN},
    {"cz125", 1, "cz125", "cz125", 3.65375f, 0.7396875f, 0.541875f, 3.368421f, 12, 50, CZ125_GEARS, 9400, 12000, 13750, CZ125_OPEN},
    {"dn125", 1, "dn125", "dn125", 3.65375f, 0.7396875f, 0.541875f, 3.368421f, 13, 48, DN125_GEARS, 9400, 12000, 12750, DN125_OPEN},
    {"ex125", 1, "ex125", "ex125", 3.65375f, 0.7396875f, 0.541875f, 3.0434783f, 13, 50, EX125_GEARS, 9400, 12000, 12750, EX125_OPEN},
    {"av250(2007)", 0, "av250", "av250", 4.24f, 0.703125f, 0.504375f, 3.1666667f, 13, 51, AV250_GEARS, 8000, 12500, 13250, AV250_2007_OPEN},
    {"bk250f(2007)", 0, "bk250f", "bk250f", 4.24f, 0.703125f, 0.504375f, 3.35f, 13, 48, BK250F_GEARS, 8000, 12500, 13250, BK250F_2007_OPEN},
    {"cz250(2007)", 0, "cz250", "cz250", 4.24f, 0.703125f, 0.504375f, 3.2105262f, 13, 48, CZ250_GEARS, 8000, 12500, 13250, CZ250_2007_OPEN},
    {"dn250f(2007)", 0, "dn250f", "dn250f", 4.24f, 0.703125f, 0.504375f, 3.3529413f, 13, 48, DN250F_GEARS, 8000, 12500, 13250, DN250F_2007_OPEN},
    {"dn250f_se(2006)", 0, "dn250f", "dn250f_se", 4.24f, 0.703125f, 0.504375f, 3.3529413f, 13, 48, DN250F_GEARS, 8000, 12500, 13250, DN250F_2007_OPEN},
};

namespace {
// The six bike-specific model names and the bike texture of one row.
struct BikeNames {
    // Arrays rather than pointers, because the joined text needs storage of its own that lasts as
    // long as the records pointing to it.
    char frame_model[NAME_SIZE];
    char fork_upper_model[NAME_SIZE];
    char fork_lower_model[NAME_SIZE];
    char swingarm_model[NAME_SIZE];
    char side_plates_model[NAME_SIZE];
    char front_plate_model[NAME_SIZE];
    char bike_texture[NAME_SIZE];
};
} // namespace

// Writes '@', base and suffix into out, which must hold NAME_SIZE characters: "av250" and
// "_frame.km" give "@av250_frame.km". A name that is too long is cut without notice. The longest
// now, "@dn250f_side_plates.km", takes 22 characters of the 39 available.
constexpr void join_name(char *out, const char *base, const char *suffix)
{
    int n = 0;
    out[n++] = '@';
    // Stopping at NAME_SIZE - 1 keeps the last place free for the terminator, whichever loop fills
    // the buffer.
    for (; *base && n < NAME_SIZE - 1; base++)
        out[n++] = *base;
    for (; *suffix && n < NAME_SIZE - 1; suffix++)
        out[n++] = *suffix;
    out[n] = '\0';
}

namespace {
struct NameTable {
    BikeNames rows[BIKE_DEFINITIONS];
};
} // namespace

constexpr NameTable make_names(void)
{
    NameTable table{};
    for (int i = 0; i < BIKE_DEFINITIONS; i++) {
        BikeNames &n = table.rows[i];
        const char *model = BIKE_ROWS[i].model;
        join_name(n.frame_model, model, "_frame.km");
        join_name(n.fork_upper_model, model, "_fork_upper.km");
        join_name(n.fork_lower_model, model, "_fork_lower.km");
        join_name(n.swingarm_model, model, "_swingarm.km");
        join_name(n.side_plates_model, model, "_side_plates.km");
        join_name(n.front_plate_model, model, "_front_plate.km");
        // Uses the row's texture and not its model: dn250f_se(2006) shares all its models with
        // dn250f but gets "@dn250f_se.png".
        join_name(n.bike_texture, BIKE_ROWS[i].texture, ".png");
    }
    return table;
}

// Must be a constant at namespace scope and come before BIKE_DEFS. The records keep pointers into
// it, and a constant expression may only keep pointers to objects with static storage.
constexpr NameTable BIKE_NAMES = make_names();

constexpr void set3(float *out, float x, float y, float z)
{
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

// Mirrors a point across the bike's middle plane: element 0 gets -x and is the left side, element
// 1 gets +x and is the right, the same order as in bike_rider_points. Pass x as a positive half
// width, or the sides swap.
constexpr void set_pair(float (*out)[3], float x, float y, float z)
{
    set3(out[0], -x, y, z);
    set3(out[1], x, y, z);
}

// Everything the rows share, then the row's own values.
constexpr BikeDef make_def(const BikeRow &row, const BikeNames &names)
{
    // Value-initialized, so a field that is not assigned below is zero or null in every record.
    BikeDef d{};
    d.name = row.name;
    // Filled by position, so reordering the members of the wheel type would silently shift these
    // numbers.
    d.front_wheel = {{0, 1.09f, 1.11f}, 0.8333333f, 0.33333334f, 0.40625f, 0.5f, 0.15625f};
    d.rear_wheel = {{0, 1.04f, 6}, 0.75f, 0.33333334f, 0.46875f, 0.5f, 0.3125f};
    set3(d.frame_position, 0, 1.98f, 3.6f);
    d.frame_mass = row.frame_mass;
    set3(d.frame_size, 0.8333333f, 1.6666666f, 1.6666666f);
    set3(d.fork_upper_position, 0, 2.9f, 2.16f);
    set3(d.swingarm_position, 0, 1.34f, 4.99f);
    set3(d.swingarm_pivot, 0, 1.58f, 4.17f);
    set3(d.fork_lower_position, 0, 1.77f, 1.59f);
    d.fork_width = 0.8333333f;
    d.fork_length = 3;
    d.fork_mass = row.fork_mass;
    d.fork_spring_min = 510.6964f;
    d.fork_spring_max = 698.8477f;
    d.fork_preload_min = 0;
    d.fork_preload_max = 0.083333336f;
    // The range runs downwards on purpose: a setting of 0 gives 0.41666666 and a setting of 1
    // gives 0.25. Code that reads min and max must not assume that min is the smaller.
    d.fork_oil_min = 0.41666666f;
    d.fork_oil_max = 0.25f;
    d.fork_compression = 60;
    d.fork_rebound = 30;
    d.fork_travel = 1;
    d.swingarm_mass = row.swingarm_mass;
    d.shock_spring_min = 2217.4976f;
    d.shock_spring_max = 4031.814f;
    d.shock_preload_min = 0;
    d.shock_preload_max = 0.0275f;
    d.shock_compression = 800;
    d.shock_rebound = 600;
    d.swingarm_travel = 0.55f;
    d.shock_linkage[0] = 0.61538464f;
    d.shock_linkage[1] = 0.61538464f;
    d.primary_ratio = row.primary_ratio;
    d.front_sprocket = row.front_sprocket;
    d.rear_sprocket = row.rear_sprocket;
    for (int i = 0; i < BIKE_GEARS; i++)
        d.gear_ratios[i] = row.gear_ratios[i];
    d.engine_inertia = 0.0048828125f;

    // Only the closed-throttle curve depends on the stroke; the open one comes from the row.
    const float *closed = row.two_stroke ? TWO_STROKE_CLOSED : FOUR_STROKE_CLOSED;
    // Joins three runs into one curve: five entries of 5, the row's 24, then the shared tail.
    // Entry 20, for example, is the row's value 15, and entry 29 is the tail's value 0.
    for (int i = 0; i < BIKE_TORQUE_ENTRIES; i++) {
        d.torque_closed[i] = closed[i];
        if (i < TORQUE_OWN_FIRST)
            d.torque_open[i] = 5;
        else if (i < TORQUE_OWN_FIRST + TORQUE_OWN_COUNT)
            d.torque_open[i] = row.torque_open[i - TORQUE_OWN_FIRST];
        else
            d.torque_open[i] = TORQUE_OPEN_TAIL[i - TORQUE_OWN_FIRST - TORQUE_OWN_COUNT];
    }

    d.downshift_rpm = row.downshift_rpm;
    d.upshift_rpm = row.upshift_rpm;
    d.rev_limit_rpm = row.rev_limit_rpm;
    d.two_stroke = row.two_stroke;
    set3(d.v4_rider_axis, 0, 0.083333336f, 0.083333336f);
    set3(d.rider_position, 0, 4.5f, 4.12f);
    d.v4_rider_min = -0.6666667f;
    d.v4_rider_max = 0.5f;
    d.rider_mass = 4.6875f;

    // Stores pointers, not copies, so names must outlive the record. BIKE_NAMES does; a local
    // BikeNames would not.
    d.frame_model = names.frame_model;
    d.frame_shape = "@generic_frame.shp";
    d.bike_texture = names.bike_texture;
    d.fork_upper_model = names.fork_upper_model;
    d.fork_upper_shape = "@generic_fork_upper.shp";
    d.fork_lower_model = names.fork_lower_model;
    d.fork_lower_shape = "@generic_fork_lower.shp";
    d.swingarm_model = names.swingarm_model;
    d.swingarm_shape = "@generic_swingarm.shp";
    d.front_wheel_model = "@front_wheel.km";
    d.front_wheel_shape = "@front_wheel.shp";
    d.rear_wheel_model = "@rear_wheel.km";
    d.rear_wheel_shape = "@rear_wheel.shp";
    d.wheels_texture = "@wheels.png";
    d.head_model = "@rider_head.km";
    d.head_texture = "@rider_head.png";
    d.body_model = "@rider_body.km";
    d.body_fp_model = "@rider_body_fp.km";
    d.rider_shape = "@generic_rider.shp";
    d.body_texture = "@rider_body.png";
    d.side_plates_model = names.side_plates_model;
    d.front_plate_model = names.front_plate_model;
    d.rider_plate_model = "@rider_plate.km";

    set3(d.head_point, 0, 0.808383f, -0.94336945f);
    // The half widths of the shoulders and hips, 0.556 and 0.269, equal those in
    // bike_rider_points, though y and z differ.
    set_pair(d.shoulders, 0.556f, 0.5803751f, -0.65451413f);
    set_pair(d.hips, 0.269f, -0.57088673f, 0.67060673f);
    set_pair(d.grips, 1.097f, 1.145f, 0.753f);
    set_pair(d.pegs, 0.6f, -0.557f, 0.584f);
    d.upper_arm = 0.9f;
    d.forearm = 1.15f;
    d.thigh = 1.328f;
    d.shin = 1.701f;
    d.rider_points = bike_rider_points;
    return d;
}

namespace {
struct DefTable {
    BikeDef defs[BIKE_DEFINITIONS];
};
} // namespace

constexpr DefTable make_defs(void)
{
    DefTable table{};
    for (int i = 0; i < BIKE_DEFINITIONS; i++)
        table.defs[i] = make_def(BIKE_ROWS[i], BIKE_NAMES.rows[i]);
    return table;
}

// A mistake in the tables that the evaluation runs into, such as reading past an array's end,
// stops the build instead of showing up in a running game.
constexpr DefTable BIKE_DEFS = make_defs();

// The value at fraction of the way from min to max, held within that range. It also works when min
// is the larger, as for the fork oil.
static float lerp_clamped(float min, float max, float fraction)
{
    // Written as a negated test so that NaN, for which every comparison is false, also becomes 0.
    if (!(fraction > 0))
        fraction = 0;
    if (fraction > 1)
        fraction = 1;
    return min + fraction * (max - min);
}

// Kept by hand, unlike the tables above. If BIKE_DEFINITIONS grows and no pointer is added here,
// the unfilled place is null and the searches stop there, so the new bike could never be found.
const BikeDef *const bike_definitions[BIKE_DEFINITIONS + 1] = {
    &BIKE_DEFS.defs[0], &BIKE_DEFS.defs[1], &BIKE_DEFS.defs[2], &BIKE_DEFS.defs[3],
    &BIKE_DEFS.defs[4], &BIKE_DEFS.defs[5], &BIKE_DEFS.defs[6], &BIKE_DEFS.defs[7],
    &BIKE_DEFS.defs[8], &BIKE_DEFS.defs[9], &BIKE_DEFS.defs[10], &BIKE_DEFS.defs[11],
    &BIKE_DEFS.defs[12], &BIKE_DEFS.defs[13], &BIKE_DEFS.defs[14], &BIKE_DEFS.defs[15],
    &BIKE_DEFS.defs[16], &BIKE_DEFS.defs[17], nullptr,
};

// Compares whole names, case included, and returns null when none matches. The name must not be
// null. The record is static, so the caller never frees it.
const BikeDef *bikedef_find(const char *name)
{
    for (int i = 0; bike_definitions[i]; i++) {
        if (strcmp(bike_definitions[i]->name, name) == 0)
            return bike_definitions[i];
    }
    return nullptr;
}

// Like bikedef_find, but never returns null: an unknown name gets a substitute of similar class
// and a message saying so. The name must not be null.
const BikeDef *bikedef_lookup(const char *name)
{
    const BikeDef *def = bikedef_find(name);
    if (def)
        return def;

    // Only "125" in the name selects the small class; any other name takes the 250 class. An
    // unknown "cz250(2010)" therefore becomes bk250f(2009), the first entry containing "250f", and
    // not another cz250.
    const char *pattern = strstr(name, "125") ? "125" : "250f";
    // Covers the case that no entry contains the pattern, so def is valid for the message and the
    // return.
    def = bike_definitions[0];
    for (int i = 0; bike_definitions[i]; i++) {
        if (strstr(bike_definitions[i]->name, pattern)) {
            def = bike_definitions[i];
            break;
        }
    }

    char text[MESSAGE_LINE_SIZE];
    // At most 20 characters of each name are printed, so a long unknown name cannot push the
    // substitute's name out of the line.
    snprintf(text, sizeof text, "bike info for '%.20s' not found using '%.20s' instead", name,
             def->name);
    msg_print(text);
    return def;
}

// Engine torque at a speed in radians per second and a throttle from 0 to 1. It takes the nearest
// table entry without blending between neighbours, so torque changes in steps every 500 rpm.
float bikedef_torque(const BikeDef *def, float engine_speed, float throttle)
{
    // 9.549... is 60 / (2 pi), radians per second to rpm. Adding 0.5 makes the later truncation
    // round to the nearest entry: 1047.2 rad/s is 10000 rpm, the index is 20.5 and entry 20 is
    // used, which covers 9750 up to 10250 rpm.
    double index = engine_speed * 9.549296585513721 / 500.0 + 0.5;
    int i = 0;
    // The limits are tested before the cast, since converting a double that does not fit an int is
    // undefined. Backward rotation and NaN keep entry 0; 24250 rpm and above take the last entry.
    if (index > 0)
        i = index < BIKE_TORQUE_ENTRIES - 1 ? (int)index : BIKE_TORQUE_ENTRIES - 1;
    float closed = def->torque_closed[i];
    // Throttle blends from the closed to the open curve. For av250(2009) at 10000 rpm and half
    // throttle: -9 + (19.21 + 9) * 0.5 = 5.105. Throttle is not clamped, so a value outside 0 to 1
    // extrapolates.
    return closed + (def->torque_open[i] - closed) * throttle;
}

// The factor is exactly half of the one in bikedef_shock_spring_kgmm, so the two must not be
// merged. Settings 0 and 1 give about 0.38 and 0.52 kg/mm.
float bikedef_fork_spring_kgmm(const BikeDef *def, float fraction)
{
    return (float)(lerp_clamped(def->fork_spring_min, def->fork_spring_max, fraction) *
                   0.0007440819724087572);
}

// Lengths in the record are in feet, and 304.8 is the millimetres in one: the full setting of
// 0.083333336 gives 25.4 mm.
float bikedef_fork_preload_mm(const BikeDef *def, float fraction)
{
    return (float)(lerp_clamped(def->fork_preload_min, def->fork_preload_max, fraction) * 304.8);
}

// Falls as the setting rises, from 127 mm at 0 to 76.2 mm at 1, because the record's range runs
// downwards.
float bikedef_fork_oil_level_mm(const BikeDef *def, float fraction)
{
    return (float)(lerp_clamped(def->fork_oil_min, def->fork_oil_max, fraction) * 304.8);
}

// Settings 0 and 1 give about 3.3 and 6 kg/mm.
float bikedef_shock_spring_kgmm(const BikeDef *def, float fraction)
{
    return (float)(lerp_clamped(def->shock_spring_min, def->shock_spring_max, fraction) *
                   0.0014881639448175144);
}

// From 0 to about 8.4 mm, a third of the fork's preload range.
float bikedef_shock_preload_mm(const BikeDef *def, float fraction)
{
    return (float)(lerp_clamped(def->shock_preload_min, def->shock_preload_max, fraction) *
                   304.8);
}

float bikedef_front_sprocket(const BikeDef *def)
{
    return def->front_sprocket;
}

float bikedef_rear_sprocket(const BikeDef *def)
{
    return def->rear_sprocket;
}

// Names of bikes that later got a model year.
static const char *const bike_name_aliases[][2] = {
    {"av250", "av250(2008)"},
    {"bk250f", "bk250f(2008)"},
    {"cz250", "cz250(2008)"},
    {"dn250f", "dn250f(2008)"},
};

// Turns a name without a year into the 2008 model's and returns any other name as it came. The
// result is either a static string or the caller's own pointer, so it must not be freed and may
// live only as long as the argument.
const char *bike_alias(const char *name)
{
    // The null test sits in the condition, so a null name matches no alias and is returned as
    // null, which bikedef_find and bikedef_lookup do not accept.
    for (const auto &alias : bike_name_aliases)
        if (name && strcmp(name, alias[0]) == 0)
            return alias[1];
    return name;
}
