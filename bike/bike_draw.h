// Drawing one bike and its rider: the rigid parts at their bodies, the rider as one skinned
// model posed every frame by two-bone inverse kinematics, the helmet, the plates and the
// environment reflections.
#pragma once

#include "services/gfx/texture.h"

#include <ode/ode.h>

struct Bike;

// Opacity of the bike being drawn; the scene fades riders through it.
extern float bike_draw_alpha;

// view: 0 another rider; 1 the viewed rider from its own eye, without the rider body; 2 the
// viewed rider with the first-person body model. eye is the camera position.
void bike_draw(Bike *bike, int view, const float eye[3]);

// A sphere that holds everything bike_draw may draw of the bike in any view, in world
// coordinates, for the scene's view culling: around the frame body, wide enough for each part
// at its body and the rider's limbs at full stretch.
void bike_draw_bounds(const Bike *bike, float centre[3], float *radius);

// The rider's head point and a look orientation (columns x, y, z, row-major 3 x 3; the head
// looks along -z).
void bike_head_frame(const Bike *bike, float position[3], float orientation[9]);

// The joint between two bones of lengths a (from root) and b (to target), bent toward hint.
void bike_ik_two_bone(float joint[3], const float root[3], float a, const float target[3],
                      float b, const float hint[3]);

// Joints in the rider model's order (elbows, shoulders, knees, hips, pelvis), each with a
// 3 x 3 rotation of nine floats in column order (x' = R0 x + R3 y + R6 z). The arms fill
// joints 0 to 3, the legs 4 to 7.
void bike_pose_arms(const Bike *bike, float joints[9][3], float rotations[9][9]);
void bike_pose_legs(const Bike *bike, float joints[9][3], float rotations[9][9]);

// Pushes the GL matrix stack and multiplies by the body's pose; the pose comes back too
// (rotation row-major).
void bike_push_body_transform(dBodyID body, float position[3], float rotation[9]);
void bike_bind_textures(TextureId texture, TextureId normal_map, TextureId specular_map);
void bike_bind_env_textures(TextureId normal_map);
void bike_draw_marker(const float point[3], const float colour[3], float height);
