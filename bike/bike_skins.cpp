// Bike skins. Models cannot be loaded yet, so a bike has none and no skin textures or maps:
// it rides and collides the same, and there is simply nothing to draw.
#include "bike/bike_skins.h"

#include "bike/bike.h"

void bike_load_skins(Bike *bike, const char *rider_body_skin, const char *head_skin,
                     const char *bike_skin, const char *wheels_skin)
{
    (void)rider_body_skin;
    (void)head_skin;
    (void)bike_skin;
    (void)wheels_skin;
    bike->bike_texture = bike->wheels_texture = bike->body_texture = bike->head_texture = 0;
    bike->frame_model = bike->side_plates_model = bike->fork_upper_model = nullptr;
    bike->front_plate_model = bike->fork_lower_model = bike->swingarm_model = nullptr;
    bike->front_wheel_model = bike->rear_wheel_model = nullptr;
    bike->rider_plate_model = bike->body_model = bike->body_fp_model = bike->head_model = nullptr;
}

void bike_load_skin_maps(Bike *bike, const char *rider_body_skin, const char *head_skin,
                         const char *bike_skin, const char *wheels_skin)
{
    (void)rider_body_skin;
    (void)head_skin;
    (void)bike_skin;
    (void)wheels_skin;
    bike->bike_normal_map = bike->bike_specular_map = 0;
    bike->wheels_normal_map = bike->wheels_specular_map = 0;
    bike->body_normal_map = bike->body_specular_map = 0;
    bike->head_normal_map = bike->head_specular_map = 0;
}
