// Bike skins: four groups (bike, wheels, rider body, head), each a texture with the models drawn
// with it and its normal and specular maps.
//
// A skin file may name a variant in its last path part, "base-variant-rest.png", and then the
// group's models are taken in that variant ("@av250_frame.km" becomes "@av250_frame-red.km"),
// first as game files and then from the skin's own folder. A skin whose texture does not load
// or whose models do not exist gives way to the definition's own skin for the whole group, so
// a bike never mixes models of two skins. Skin names also arrive from other riders and from
// demos: only "@" names of files the game knows are taken, never a plain path.
#include "bike/bike_skins.h"

#include "bike/bike.h"
#include "services/files/file_layer.h"
#include "services/gfx/gl_ext.h"
#include "services/gfx/model.h"
#include "services/util/memory.h"
#include "services/util/message.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char *last_part(const char *name)
{
    const char *slash = strrchr(name, '/');
    return slash ? slash + 1 : name;
}

// 1 when skin is an "@" name without ".." that the game-file list holds.
static int bike_skin_acceptable(const char *skin)
{
    if (!skin || skin[0] != '@' || strstr(skin, ".."))
        return 0;
    for (const char *const *file = file_list(); *file; file++)
        if (strcmp(*file, skin + 1) == 0)
            return 1;
    return 0;
}

char *bike_path_with_suffix(const char *name, const char *tail, const char *suffix)
{
    size_t len = strlen(name), tail_len = strlen(tail);
    if (len < tail_len || strcmp(name + len - tail_len, tail) != 0)
        return nullptr;
    size_t suffix_len = strlen(suffix);
    char *text = (char *)mem_alloc(len - tail_len + suffix_len + 1);
    memcpy(text, name, len - tail_len);
    memcpy(text + len - tail_len, suffix, suffix_len + 1);
    return text;
}

char *bike_variant_model_name(const char *name, const char *skin, const char *suffix)
{
    const char *dot = strrchr(name, '.');
    if (!dot || strchr(dot, '/'))
        return nullptr;
    const char *first = strchr(last_part(skin), '-');
    const char *second = first ? strchr(first + 1, '-') : nullptr;
    if (!second)
        return nullptr;
    size_t head = (size_t)(dot - name), variant = (size_t)(second - first);
    size_t suffix_len = strlen(suffix);
    char *text = (char *)mem_alloc(head + variant + suffix_len + 1);
    memcpy(text, name, head);
    memcpy(text + head, first, variant);
    memcpy(text + head + variant, suffix, suffix_len + 1);
    return text;
}

Model *bike_load_model(const char *name, const char *skin, int warn)
{
    char text[1024];
    char *variant = skin ? bike_variant_model_name(name, skin, ".km") : nullptr;
    if (!variant) {
        Model *model = name ? model_get(name) : nullptr;
        if (!model && warn && name) {
            snprintf(text, sizeof text, "Warning: Can't load %.900s", name);
            msg_print(text);
        }
        return model;
    }
    Model *model = model_get(variant);
    const char *slash = strrchr(skin, '/');
    if (!model && slash) {
        const char *tail = strrchr(variant, '/');
        tail = tail ? tail + 1 : (variant[0] == '@' ? variant + 1 : variant);
        size_t folder = (size_t)(slash + 1 - skin), tail_len = strlen(tail);
        char *in_folder = (char *)mem_alloc(folder + tail_len + 1);
        memcpy(in_folder, skin, folder);
        memcpy(in_folder + folder, tail, tail_len + 1);
        model = model_get(in_folder);
        if (!model && warn) {
            snprintf(text, sizeof text, "Warning: Can't load %.450s or %.450s", variant,
                     in_folder);
            msg_print(text);
        }
        free(in_folder);
    } else if (!model && warn) {
        snprintf(text, sizeof text, "Warning: Can't load %.900s", variant);
        msg_print(text);
    }
    free(variant);
    return model;
}

// The first map that loads among the two names with each of the three endings.
static TextureId load_map(const char *skin, const char *second, const char *const endings[3],
                          int units_needed)
{
    if (gl_has_fragment_shader && gl_texture_units < units_needed)
        return 0;
    const char *names[2] = {skin, second};
    for (const char *name : names) {
        const char *dot = name ? strrchr(name, '.') : nullptr;
        if (!dot)
            continue;
        for (int i = 0; i < 3; i++) {
            char *path = bike_path_with_suffix(name, dot, endings[i]);
            TextureId id = tex_load(path);
            free(path);
            if (id)
                return id;
        }
    }
    return 0;
}

TextureId bike_load_normal_map(const char *skin, const char *second)
{
    static const char *const endings[3] = {"_norm.seq", "_norm.png", "_norm.ppm"};
    return load_map(skin, second, endings, 2);
}

TextureId bike_load_specular_map(const char *skin, const char *second)
{
    static const char *const endings[3] = {"_spec.seq", "_spec.png", "_spec.ppm"};
    return load_map(skin, second, endings, 3);
}

// One model of a group and whether a failed load is worth a warning.
struct GroupModel {
    Model **field;
    const char *name;
    int warn;
};

static void load_group(GroupModel *models, int count, const char *skin)
{
    for (int i = 0; i < count; i++)
        *models[i].field = bike_load_model(models[i].name, skin, models[i].warn);
}

static const char *usable_skin(const char *skin)
{
    return bike_skin_acceptable(skin) ? skin : nullptr;
}

// The skin each group ends with, for the maps: the given one unless the fallback replaced it.
struct SkinsInUse {
    const char *bike, *wheels, *body, *head;
};

// Which groups of which bike fell back to the definition's skin: set by bike_load_skins for
// the bike_load_skin_maps that follows it in bike creation.
static const Bike *fallback_bike;
static int fell_back[4];

static SkinsInUse usable_skins(const char *rider_body_skin, const char *head_skin,
                               const char *bike_skin, const char *wheels_skin)
{
    SkinsInUse s = {usable_skin(bike_skin), usable_skin(wheels_skin),
                    usable_skin(rider_body_skin), usable_skin(head_skin)};
    return s;
}

void bike_load_skins(Bike *bike, const char *rider_body_skin, const char *head_skin,
                     const char *bike_skin, const char *wheels_skin)
{
    const BikeDef *d = &bike->def;
    SkinsInUse s = usable_skins(rider_body_skin, head_skin, bike_skin, wheels_skin);
    fallback_bike = bike;
    fell_back[0] = fell_back[1] = fell_back[2] = fell_back[3] = 0;
    GroupModel bike_models[6] = {{&bike->frame_model, d->frame_model, 1},
                                 {&bike->side_plates_model, d->side_plates_model, 1},
                                 {&bike->fork_upper_model, d->fork_upper_model, 1},
                                 {&bike->front_plate_model, d->front_plate_model, 1},
                                 {&bike->fork_lower_model, d->fork_lower_model, 1},
                                 {&bike->swingarm_model, d->swingarm_model, 1}};
    GroupModel wheel_models[2] = {{&bike->front_wheel_model, d->front_wheel_model, 1},
                                  {&bike->rear_wheel_model, d->rear_wheel_model, 1}};
    GroupModel body_models[3] = {{&bike->rider_plate_model, d->rider_plate_model, 0},
                                 {&bike->body_model, d->body_model, 1},
                                 {&bike->body_fp_model, d->body_fp_model, 0}};
    GroupModel head_models[1] = {{&bike->head_model, d->head_model, 1}};
    bike->bike_texture = s.bike ? tex_load(s.bike) : 0;
    bike->wheels_texture = s.wheels ? tex_load(s.wheels) : 0;
    bike->body_texture = s.body ? tex_load(s.body) : 0;
    bike->head_texture = s.head ? tex_load(s.head) : 0;
    load_group(bike_models, 6, s.bike);
    load_group(wheel_models, 2, s.wheels);
    load_group(body_models, 3, s.body);
    load_group(head_models, 1, s.head);
    if (!bike->bike_texture || !bike->frame_model) {
        s.bike = d->bike_texture;
        fell_back[0] = 1;
        bike->bike_texture = s.bike ? tex_load(s.bike) : 0;
        load_group(bike_models, 6, s.bike);
    }
    if (!bike->wheels_texture || !bike->front_wheel_model || !bike->rear_wheel_model) {
        s.wheels = d->wheels_texture;
        fell_back[1] = 1;
        bike->wheels_texture = s.wheels ? tex_load(s.wheels) : 0;
        load_group(wheel_models, 2, s.wheels);
    }
    if (!bike->body_texture || !bike->body_model) {
        s.body = d->body_texture;
        fell_back[2] = 1;
        bike->body_texture = s.body ? tex_load(s.body) : 0;
        load_group(body_models, 3, s.body);
    }
    if (!bike->head_texture || !bike->head_model) {
        s.head = d->head_texture;
        fell_back[3] = 1;
        bike->head_texture = s.head ? tex_load(s.head) : 0;
        load_group(head_models, 1, s.head);
    }
}

static void load_maps(const char *skin, const char *own, TextureId *normal, TextureId *specular)
{
    *normal = *specular = 0;
    if (!skin || !own)
        return;
    char *variant = bike_variant_model_name(own, skin, ".foo");
    const char *second = variant ? variant : own;
    *normal = bike_load_normal_map(skin, second);
    *specular = bike_load_specular_map(skin, second);
    free(variant);
}

void bike_load_skin_maps(Bike *bike, const char *rider_body_skin, const char *head_skin,
                         const char *bike_skin, const char *wheels_skin)
{
    SkinsInUse s = usable_skins(rider_body_skin, head_skin, bike_skin, wheels_skin);
    const BikeDef *d = &bike->def;
    int known = fallback_bike == bike;
    if (!known || fell_back[0] || !s.bike)
        s.bike = d->bike_texture;
    if (!known || fell_back[1] || !s.wheels)
        s.wheels = d->wheels_texture;
    if (!known || fell_back[2] || !s.body)
        s.body = d->body_texture;
    if (!known || fell_back[3] || !s.head)
        s.head = d->head_texture;
    load_maps(s.bike, d->bike_texture, &bike->bike_normal_map, &bike->bike_specular_map);
    load_maps(s.wheels, d->wheels_texture, &bike->wheels_normal_map, &bike->wheels_specular_map);
    load_maps(s.body, d->body_texture, &bike->body_normal_map, &bike->body_specular_map);
    load_maps(s.head, d->head_texture, &bike->head_normal_map, &bike->head_specular_map);
}
