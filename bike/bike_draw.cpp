// Drawing one bike and its rider.
//
// The bike's parts are rigid models placed at their physics bodies. The rider is one skinned
// model whose nine joints are placed here every frame: shoulders and hips ride on the rider
// body, the grips on the upper fork and the feet on the pegs (or the ground while dabbing, or
// the fallen foot points after a crash); elbows and knees come from two-bone inverse
// kinematics. A joint's rotation maps the rest T-pose's axes onto the posed limb, so a vertex
// bound to joint i moves to posed_i + R_i (vertex - rest_i) and lands in world coordinates.
// Nothing here touches the physics, except the rider body's pose that a too-short reach leans
// back for the draw only and puts back at its end.
#include "bike/bike_draw.h"

#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "bike/vec3.h"
#include "services/gfx/gl_ext.h"
#include "services/gfx/model.h"
#include "services/gfx/model_batch.h"
#include "services/gfx/shader.h"
#include "services/util/math_util.h"
#include "services/util/message.h"
#include "world/lighting.h"

#include <GL/gl.h>
#include <math.h>
#include <string.h>

// The material's alpha in bike_draw: 1 is opaque, and lower values let the background through in
// the lit pass. The reflective pass adds with GL_ONE, GL_ONE, a blend that does not weigh by
// source alpha.
float bike_draw_alpha = 1;

// A vector shorter than about 1e-10 gives the zero vector instead of a division by zero, so a
// caller with degenerate input gets a zero axis, not NaN.
static Vec3 unit(Vec3 v)
{
    float l2 = length2(v);
    return l2 > 1e-20f ? scale(v, 1 / sqrtf(l2)) : Vec3{0, 0, 0};
}

static Vec3 at(dBodyID body, const float p[3])
{
    return body_point(body, vec3(p));
}

// Writes the axes one after another, so r[0..2] is the first column. The skinning rotations are
// therefore column-major, while body_pose and bike_head_frame use row-major matrices; the two
// layouts must not be swapped.
static void store_columns(float r[9], Vec3 c0, Vec3 c1, Vec3 c2)
{
    vec3_store(r, c0);
    vec3_store(r + 3, c1);
    vec3_store(r + 6, c2);
}

// Places the middle joint of a limb: a is the length from root to joint, b from joint to target,
// and hint a point the joint bends toward. The law of cosines gives the joint's place along the
// root-target line and its distance off it. The target itself is not moved, so when it lies beyond
// reach the drawn second bone has to span a longer gap than b.
void bike_ik_two_bone(float joint[3], const float root[3], float a, const float target[3],
                      float b, const float hint[3])
{
    // Very short or degenerate limbs would give a square root of a negative number: the
    // lengths and the reach are kept where the triangle exists.
    a = fmaxf(a, 1e-4f);
    b = fmaxf(b, 1e-4f);
    Vec3 r = vec3(root), d = sub(vec3(target), r);
    float len = sqrtf(length2(d));
    // With root and target in the same place there is no direction to follow, so straight down
    // stands in.
    Vec3 u = len > 1e-6f ? scale(d, 1 / len) : Vec3{0, -1, 0};
    // Keeps the limb from going fully straight or folding flat. With a = 1.5 and b = 1 the reach
    // stays within 0.525 to 2.375.
    len = clampf(len, fmaxf(fabsf(a - b) * 1.05f, 1e-4f), 0.95f * (a + b));
    // The distance from the root, along the line, to the point beside the joint. For a = 3, b = 4
    // and len = 5 it is (9 + 25 - 16) / 10 = 1.8, and h below is sqrt(9 - 3.24) = 2.4.
    float g = (a * a + len * len - b * b) / (2 * len);
    Vec3 off = sub(vec3(hint), r);
    // Only the part of the hint perpendicular to the line sets the bend direction. A hint on the
    // line itself gives a zero v, and the joint then lies on the line.
    Vec3 v = unit(sub(off, scale(u, dot(off, u))));
    // When one bone is under a twentieth of the other, the two reach limits cross and g can exceed
    // a; the floor at 0 keeps the root real there and against rounding.
    float h = sqrtf(fmaxf(a * a - g * g, 0));
    vec3_store(joint, add(r, add(scale(u, g), scale(v, h))));
}

// Fills entries 0 to 3: elbows in 0 and 1, shoulders in 2 and 3, left first. The shoulder entries
// turn the upper arms and the elbow entries the forearms. Column 0 is the rest pose's +x, so it
// runs from hand to shoulder on the left arm and from shoulder to hand on the right.
void bike_pose_arms(const Bike *b, float joints[9][3], float rotations[9][9])
{
    const BikeDef *d = &b->def;
    dBodyID rider = b->bodies[BODY_RIDER], fork = b->bodies[BODY_FORK_UPPER];
    const float *sl = d->shoulders[0], *sr = d->shoulders[1];
    // The torso's direction from hips to shoulders, used as the rough up axis that fixes the roll
    // of the upper arms.
    Vec3 t = body_direction(rider, Vec3{0, sl[1] - d->hips[0][1], sl[2] - d->hips[0][2]});
    Vec3 s_l = at(rider, sl), s_r = at(rider, sr);
    Vec3 g_l = at(fork, d->grips[0]), g_r = at(fork, d->grips[1]);
    // How far each shoulder is below the other; at most one of the two is above 0. The lower arm's
    // elbow hint drops by 1.5 times this: a left shoulder 0.4 lower has its hint 1.6 below it
    // instead of 1.
    float k = fmaxf(s_r.y - s_l.y, 0), k2 = fmaxf(s_l.y - s_r.y, 0);
    Vec3 across = sub(g_r, g_l);
    const float hint_l_local[3] = {sl[0] - 0.5f, sl[1] - (1.5f * k + 1), sl[2] + 2};
    // Opening the throttle lowers the right elbow's hint, from 0.9 below the shoulder to 1.025 at
    // full throttle when the shoulders are level.
    const float hint_r_local[3] = {sr[0] + 0.5f, sr[1] - (1.5f * k2 + 0.125f * b->throttle + 0.9f),
                                   sr[2] + 2};
    float hint_l[3], hint_r[3], p_sl[3], p_sr[3], p_gl[3], p_gr[3];
    // Moving each hint outward by the full grip-to-grip vector keeps the elbows apart and lets
    // them follow the bars as they turn.
    vec3_store(hint_l, sub(at(rider, hint_l_local), across));
    vec3_store(hint_r, add(at(rider, hint_r_local), across));
    vec3_store(p_sl, s_l);
    vec3_store(p_sr, s_r);
    vec3_store(p_gl, g_l);
    vec3_store(p_gr, g_r);
    bike_ik_two_bone(joints[0], p_sl, d->upper_arm, p_gl, d->forearm, hint_l);
    bike_ik_two_bone(joints[1], p_sr, d->upper_arm, p_gr, d->forearm, hint_r);
    vec3_store(joints[2], s_l);
    vec3_store(joints[3], s_r);
    Vec3 e_l = vec3(joints[0]), e_r = vec3(joints[1]);
    // Crossing with t and then back again gives a right-handed set of axes even though t is not
    // perpendicular to the arm.
    Vec3 c0 = unit(sub(s_l, e_l)), c2 = unit(cross(c0, t));
    store_columns(rotations[2], c0, cross(c2, c0), c2);
    c0 = unit(sub(e_r, s_r));
    c2 = unit(cross(c0, t));
    store_columns(rotations[3], c0, cross(c2, c0), c2);
    c0 = unit(sub(e_l, g_l));
    // The forearms take their roll from the bar line, not the torso, so the hands stay aligned
    // with the grips. The sign differs between the sides because c0 points away from the grip on
    // the left and toward it on the right.
    Vec3 c1 = unit(cross(scale(across, -1), c0));
    store_columns(rotations[0], c0, c1, cross(c0, c1));
    c0 = unit(sub(g_r, e_r));
    c1 = unit(cross(across, c0));
    store_columns(rotations[1], c0, c1, cross(c0, c1));
}

// Fills entries 4 to 7: knees in 4 and 5, hips in 6 and 7, left first. The hip entries turn the
// thighs and the knee entries the shins. Column 1 runs up the limb, matching legs that hang along
// y in the rest pose.
void bike_pose_legs(const Bike *b, float joints[9][3], float rotations[9][9])
{
    const BikeDef *d = &b->def;
    dBodyID rider = b->bodies[BODY_RIDER];
    const float *hl = d->hips[0], *hr = d->hips[1];
    // The knees bend forward and slightly outward: the hints lie 2 ahead of the hips, along -z,
    // and 0.5 to the side.
    const float hint_l_local[3] = {hl[0] - 0.5f, hl[1], hl[2] - 2};
    const float hint_r_local[3] = {hr[0] + 0.5f, hr[1], hr[2] - 2};
    float hint_l[3], hint_r[3], h_l[3], h_r[3], f_l[3], f_r[3], w_l, w_r;
    vec3_store(hint_l, at(rider, hint_l_local));
    vec3_store(hint_r, at(rider, hint_r_local));
    vec3_store(h_l, at(rider, hl));
    vec3_store(h_r, at(rider, hr));
    bike_foot_points(b, f_l, &w_l, f_r, &w_r);
    bike_ik_two_bone(joints[4], h_l, d->thigh, f_l, d->shin, hint_l);
    bike_ik_two_bone(joints[5], h_r, d->thigh, f_r, d->shin, hint_r);
    vec3_store(joints[6], vec3(h_l));
    vec3_store(joints[7], vec3(h_r));
    Vec3 s = sub(vec3(h_r), vec3(h_l));
    const float *hips[2] = {h_l, h_r}, *feet[2] = {f_l, f_r};
    float weights[2] = {w_l, w_r};
    for (int side = 0; side < 2; side++) {
        Vec3 h = vec3(hips[side]), kn = vec3(joints[4 + side]), f = vec3(feet[side]);
        Vec3 c1 = unit(sub(h, kn)), c2 = unit(cross(s, c1));
        store_columns(rotations[6 + side], cross(c1, c2), c1, c2);
        // The normal of the plane through hip, knee and foot. The foot's weight blends the shin's
        // sideways axis from the hip line at 0 to this normal at 1. A nearly straight leg has
        // almost no such plane, so the hip line is used whatever the weight.
        Vec3 n = cross(sub(h, kn), sub(f, kn));
        Vec3 v = length2(n) >= 0.001f ? add(s, scale(sub(n, s), weights[side])) : s;
        c1 = unit(sub(kn, f));
        c2 = unit(cross(v, c1));
        store_columns(rotations[4 + side], cross(c1, c2), c1, c2);
    }
}

// Fills entry 8. Hip and shoulder points are taken on the body's midline, x = 0, which makes c1
// perpendicular to c0 and their cross product a unit vector.
static void bike_pose_pelvis(const Bike *b, float joint[3], float rotation[9])
{
    const BikeDef *d = &b->def;
    dBodyID rider = b->bodies[BODY_RIDER];
    const float hip[3] = {0, d->hips[0][1], d->hips[0][2]};
    const float shoulder[3] = {0, d->shoulders[0][1], d->shoulders[0][2]};
    Vec3 p = at(rider, hip);
    Vec3 c0 = body_direction(rider, Vec3{1, 0, 0});
    Vec3 c1 = unit(sub(at(rider, shoulder), p));
    store_columns(rotation, c0, c1, cross(c0, c1));
    vec3_store(joint, p);
}

// Aims the head along the direction of travel, tilted downward, and then limits how far it can
// turn from the torso. The result is row-major, like a body's rotation, and not column-major like
// the rider's joints.
void bike_head_frame(const Bike *b, float position[3], float orientation[9])
{
    dBodyID rider = b->bodies[BODY_RIDER];
    vec3_store(position, at(rider, b->def.head_point));
    Vec3 y = body_direction(rider, Vec3{0, 1, 0}), z = body_direction(rider, Vec3{0, 0, 1});
    Vec3 v = body_velocity(rider);
    // z points to the rider's back, so this drops backward motion: a bike rolling backward does
    // not turn the head around.
    if (dot(v, z) >= 0)
        v = sub(v, scale(z, dot(v, z)));
    // The head's backward direction: the torso's own back minus the velocity. Below a length of 32
    // the velocity is faded in, so slow sideways motion hardly turns the head. At 4 sideways the
    // length is about 4.12 and only 0.13 of the velocity counts.
    Vec3 l = sub(z, v);
    float len = sqrtf(length2(l));
    if (len < 32)
        l = sub(z, scale(v, len / 32));
    float h = sqrtf(l.x * l.x + l.z * l.z);
    // Raising the backward vector makes the head look down, less so with speed. The rise over h is
    // (60 - h) * 7 / 1200 + 1/4: about 0.59 at h = 1, 0.425 at 30, and 0.25 from 60 on.
    Vec3 back = unit(Vec3{l.x, fmaxf(h * (60 - h) * 7 / 1200, 0) + h / 4, l.z});
    float root = sqrtf(3.25f);
    Vec3 u1 = scale(sub(scale(y, 1.5f), z), 1 / root), u2 = scale(add(scale(y, 1.5f), z), 1 / root);
    Vec3 world_up{0, 1, 0};
    // The head's up follows the world's, but stays within 0.5 of the forward-tilted torso axis u1,
    // an angle of about 29 degrees.
    Vec3 to_up = sub(world_up, u1);
    float up_gap = sqrtf(length2(to_up));
    Vec3 up = up_gap <= 0.5f ? world_up : add(u1, scale(to_up, 0.5f / up_gap));
    // The part along u1 is tripled here and cut back to a third in d2. The 0.75 limit around u2 in
    // between thus allows only a third as much movement along u1 as across it; a direction within
    // the limit comes out unchanged.
    Vec3 d1 = add(back, scale(u1, 2 * dot(back, u1)));
    Vec3 gap = sub(d1, u2);
    float gap_len = sqrtf(length2(gap));
    if (gap_len > 0.75f)
        d1 = add(u2, scale(gap, 0.75f / gap_len));
    Vec3 d2 = sub(d1, scale(u1, (2.0f / 3) * dot(d1, u1)));
    Vec3 side = cross(up, d2);
    Vec3 ax = unit(side), ay = unit(cross(d2, side)), az = unit(d2);
    // Row-major with the axes as columns.
    const Vec3 axes[3] = {ax, ay, az};
    for (int col = 0; col < 3; col++) {
        orientation[0 * 3 + col] = axes[col].x;
        orientation[1 * 3 + col] = axes[col].y;
        orientation[2 * 3 + col] = axes[col].z;
    }
}

// Leaves a matrix pushed, so the caller must call glPopMatrix. The row-major rotation is
// transposed into OpenGL's column-major order, and position and rotation are also handed back for
// the draw call.
void bike_push_body_transform(dBodyID body, float position[3], float rotation[9])
{
    body_pose(body, position, rotation);
    const float *r = rotation;
    const GLfloat m[16] = {r[0], r[3], r[6], 0, r[1], r[4], r[7], 0,
                           r[2], r[5], r[8], 0, position[0], position[1], position[2], 1};
    glPushMatrix();
    glMultMatrixf(m);
}

// Sets or, with id 0, switches off the texture of one extra unit. It ends with unit 0 active,
// which the plain glBindTexture calls in this file rely on. Does nothing without multitexturing or
// when the unit does not exist.
static void unit_texture(int unit, TextureId id)
{
    if (!gl_ext.active_texture || unit >= gl_texture_units)
        return;
    gl_ext.active_texture(GL_TEXTURE0_ARB + unit);
    if (id) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, id);
    } else {
        glDisable(GL_TEXTURE_2D);
    }
    gl_ext.active_texture(GL_TEXTURE0_ARB);
}

// A specular map counts only together with a normal map; alone it is ignored. Without fragment
// shaders just the base texture is bound.
void bike_bind_textures(TextureId texture, TextureId normal_map, TextureId specular_map)
{
    if (gl_has_fragment_shader) {
        unit_texture(2, normal_map && specular_map ? specular_map : 0);
        unit_texture(1, normal_map);
        shader_use(normal_map && specular_map ? SHADER_NORM_SPEC_LIT
                   : normal_map               ? SHADER_NORM_LIT
                                              : SHADER_LIT);
    }
    glBindTexture(GL_TEXTURE_2D, texture);
}

// Leaves unit 0 alone, because bike_draw binds the sky texture there once for the whole reflective
// pass.
void bike_bind_env_textures(TextureId normal_map)
{
    if (!gl_has_fragment_shader)
        return;
    unit_texture(1, normal_map);
    shader_use(normal_map ? SHADER_NORM_ENV : SHADER_ENV);
}

static void square(const float p[3], float y, float half)
{
    glVertex3f(p[0] - half, y, p[2] - half);
    glVertex3f(p[0] + half, y, p[2] - half);
    glVertex3f(p[0] + half, y, p[2] + half);
    glVertex3f(p[0] - half, y, p[2] + half);
}

// Inside a glBegin(GL_QUADS) run.
void bike_draw_marker(const float p[3], const float colour[3], float height)
{
    // A black square 3 wide lies between two coloured ones 2 wide, so from above or below the
    // marker shows its colour with a black rim 0.5 wide.
    glColor3f(0, 0, 0);
    square(p, p[1], 1.5f);
    glColor3fv(colour);
    square(p, p[1] + height, 1);
    square(p, p[1] - height, 1);
}

// The rider's nine posed joints with the rest joints as pivots, ready for a skinned draw.
struct RiderPose {
    // Order: elbows, shoulders, knees, hips, each left then right, then the pelvis. The
    // definition's rider_points must follow the same order, since they are the matching rest
    // pivots.
    float joints[9][3];
    float rotations[9][9];
};

static void pose_rider(const Bike *b, RiderPose *pose)
{
    bike_pose_arms(b, pose->joints, pose->rotations);
    bike_pose_legs(b, pose->joints, pose->rotations);
    bike_pose_pelvis(b, pose->joints[8], pose->rotations[8]);
}

// The reflective skinned draw gets no rotation of its own, as the joints already take vertices to
// world coordinates.
static const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// The lit pass gathers the parts between two binds into one draw; the reflective pass, rare
// and placed by the transform its coordinates need, draws each part by itself.
static void draw_at(Model *model, dBodyID body, const float eye[3], int env)
{
    if (!model || (env && !model_has_env_parts(model)))
        return;
    float position[3], rotation[9];
    if (!env) {
        body_pose(body, position, rotation);
        model_batch_draw(model, eye, position, rotation);
        return;
    }
    bike_push_body_transform(body, position, rotation);
    model_draw_env(model, eye, position, rotation);
    glPopMatrix();
}

static void draw_skinned(Model *model, const Bike *b, const RiderPose *pose, const float eye[3],
                         int env)
{
    if (!model || (env && !model_has_env_parts(model)))
        return;
    float position[3];
    vec3_store(position, body_position(b->bodies[BODY_RIDER]));
    const float *rest = &b->def.rider_points[0][0];
    if (env)
        model_draw_env_skinned(model, eye, position, identity, &pose->rotations[0][0], rest,
                               &pose->joints[0][0], 9);
    else
        model_batch_draw_skinned(model, eye, position, &pose->rotations[0][0], rest,
                                 &pose->joints[0][0], 9);
}

static void draw_head(Model *model, const Bike *b, const float eye[3], int env)
{
    if (!model || (env && !model_has_env_parts(model)))
        return;
    float position[3], o[9];
    bike_head_frame(b, position, o);
    if (!env) {
        model_batch_draw(model, eye, position, o);
        return;
    }
    // The head's frame belongs to no physics body, so its matrix is built here, with the same
    // transposition as in bike_push_body_transform.
    const GLfloat m[16] = {o[0], o[3], o[6], 0, o[1], o[4], o[7], 0,
                           o[2], o[5], o[8], 0, position[0], position[1], position[2], 1};
    glPushMatrix();
    glMultMatrixf(m);
    model_draw_env(model, eye, position, o);
    glPopMatrix();
}

// Leans the rider body back about its left hip when its shoulders come too close to the
// grips, so the arms do not fold into the chest. Returns 1 when the pose was changed.
static int reach_fix(Bike *b, dReal saved_position[3], dReal saved_rotation[12])
{
    const BikeDef *d = &b->def;
    dBodyID rider = b->bodies[BODY_RIDER];
    const float a_local[3] = {0, d->shoulders[0][1], d->shoulders[0][2]};
    const float b_local[3] = {0, d->grips[0][1], d->grips[0][2]};
    Vec3 a = at(rider, a_local), g = at(b->bodies[BODY_FORK_UPPER], b_local);
    // 0 at 1.25 ft or more between shoulders and grips, rising to 1 at 0.25 ft or less; 0.85 ft
    // gives 0.4.
    float k = clampf(1.25f - sqrtf(length2(sub(a, g))), 0, 1);
    if (k <= 0)
        return 0;
    // ODE returns pointers to the body's live data, so the values must be copied before the set
    // calls below overwrite them.
    memcpy(saved_position, dBodyGetPosition(rider), 3 * sizeof(dReal));
    memcpy(saved_rotation, dBodyGetRotation(rider), 12 * sizeof(dReal));
    Vec3 hip = at(rider, d->hips[0]);
    Vec3 x = body_direction(rider, Vec3{1, 0, 0});
    Vec3 y = body_direction(rider, Vec3{0, 1, 0}), z = body_direction(rider, Vec3{0, 0, 1});
    // Tips the up axis toward the back by a slope of 0.375 * k: about 8.5 degrees at k = 0.4 and
    // 20.6 at k = 1. The cross products then rebuild perpendicular axes around it.
    y = unit(add(y, scale(z, 0.375f * k)));
    z = unit(cross(x, y));
    x = cross(y, z);
    dMatrix3 r = {x.x, y.x, z.x, 0, x.y, y.y, z.y, 0, x.z, y.z, z.z, 0};
    dBodySetRotation(rider, r);
    // The new rotation turns the body about its own position and carries the hip along. Shifting
    // the body by the hip's displacement puts the hip back where it was.
    Vec3 moved = at(rider, d->hips[0]);
    Vec3 p = add(body_position(rider), sub(hip, moved));
    dBodySetPosition(rider, p.x, p.y, p.z);
    return 1;
}

// Binds one texture set for what follows, after the lit parts gathered so far are drawn.
static void bind_set(int env, TextureId texture, TextureId normal_map, TextureId specular_map)
{
    // Reflective parts are drawn at once, so there is no batch to flush in that pass.
    if (env) {
        bike_bind_env_textures(normal_map);
        return;
    }
    model_batch_flush();
    bike_bind_textures(texture, normal_map, specular_map);
}

// View 0 draws everything, view 1 leaves out the rider's body and head, and view 2 leaves out the
// head and prefers the first-person body if there is one. The same order of parts serves the lit
// pass (env 0) and the reflective pass (env 1).
static void draw_models(Bike *b, int view, const float eye[3], const RiderPose *pose, int env)
{
    // In views 1 and 2, until a crash, the swingarm and rear wheel are skipped in both passes, and
    // the lower fork and front wheel in the reflective pass only.
    int own_riding = (view == 1 || view == 2) && b->crash_timer == 0;
    bind_set(env, b->bike_texture, b->bike_normal_map, b->bike_specular_map);
    draw_at(b->frame_model, b->bodies[BODY_FRAME], eye, env);
    draw_at(b->fork_upper_model, b->bodies[BODY_FORK_UPPER], eye, env);
    if (!(own_riding && env))
        draw_at(b->fork_lower_model, b->bodies[BODY_FORK_LOWER], eye, env);
    if (!own_riding)
        draw_at(b->swingarm_model, b->bodies[BODY_SWINGARM], eye, env);
    bind_set(env, b->wheels_texture, b->wheels_normal_map, b->wheels_specular_map);
    if (!(own_riding && env))
        draw_at(b->front_wheel_model, b->bodies[BODY_FRONT_WHEEL], eye, env);
    if (!own_riding)
        draw_at(b->rear_wheel_model, b->bodies[BODY_REAR_WHEEL], eye, env);
    if (view != 1) {
        bind_set(env, b->body_texture, b->body_normal_map, b->body_specular_map);
        Model *body = view == 2 && b->body_fp_model ? b->body_fp_model : b->body_model;
        draw_skinned(body, b, pose, eye, env);
    }
    if (view == 0) {
        bind_set(env, b->head_texture, b->head_normal_map, b->head_specular_map);
        draw_head(b->head_model, b, eye, env);
    }
    bind_set(env, b->number_plate_texture, 0, 0);
    draw_at(b->front_plate_model, b->bodies[BODY_FORK_UPPER], eye, env);
    draw_at(b->side_plates_model, b->bodies[BODY_FRAME], eye, env);
    if (view == 0)
        draw_skinned(b->rider_plate_model, b, pose, eye, env);
    // No later bind flushes the plates, the last lit parts; they must be drawn before bike_draw
    // switches to the reflective state.
    if (!env)
        model_batch_flush();
}

// The current target is white and raised more, samples with a negative speed are blue and the rest
// grey. Lighting must already be off for these colours to show, as it is at the end of bike_draw.
static void draw_path_markers(const Bike *b)
{
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glBegin(GL_QUADS);
    const LineSample *samples = (const LineSample *)b->path.items;
    for (int32_t i = 0; i < b->path.count; i++) {
        const LineSample *s = &samples[i];
        const float p[3] = {s->x, s->y, s->z};
        static const float white[3] = {1, 1, 1}, grey[3] = {0.5f, 0.5f, 0.5f},
                           blue[3] = {0.5f, 0.5f, 1};
        if (i == b->path_target)
            bike_draw_marker(p, white, 0.25f);
        else
            bike_draw_marker(p, s->speed >= 0 ? grey : blue, 0.125f);
    }
    glEnd();
}

static float model_reach(const Model *model)
{
    return model ? model->reach : 0;
}

// Room for what the rest pose does not show: the rider leant back by the reach fix, shoulders
// placed by the definition rather than by the model's rest joints.
static const float RIDER_POSE_SLACK = 1.5f; // ft

// A sphere around the frame body that holds each part: the distance to the part's body plus the
// model's reach. A wheel 2.5 ft away with a reach of 1 ft needs 3.5. Models sharing a body share
// an entry with the larger reach, and missing models count as 0.
void bike_draw_bounds(const Bike *b, float centre[3], float *radius)
{
    Vec3 c = body_position(b->bodies[BODY_FRAME]);
    vec3_store(centre, c);
    struct Piece {
        int body;
        float reach;
    };
    const Piece pieces[] = {
        {BODY_FRAME, fmaxf(model_reach(b->frame_model), model_reach(b->side_plates_model))},
        {BODY_FORK_UPPER,
         fmaxf(model_reach(b->fork_upper_model), model_reach(b->front_plate_model))},
        {BODY_FORK_LOWER, model_reach(b->fork_lower_model)},
        {BODY_SWINGARM, model_reach(b->swingarm_model)},
        {BODY_FRONT_WHEEL, model_reach(b->front_wheel_model)},
        {BODY_REAR_WHEEL, model_reach(b->rear_wheel_model)},
        {BODY_RIDER, fmaxf(fmaxf(model_reach(b->body_model), model_reach(b->body_fp_model)),
                           model_reach(b->rider_plate_model)) +
                         RIDER_POSE_SLACK},
    };
    float r = 0;
    for (const Piece &p : pieces)
        r = fmaxf(r, sqrtf(length2(sub(body_position(b->bodies[p.body]), c))) + p.reach);
    // The head is measured from its own point on the rider, not from the rider body's position,
    // because that is where it is drawn.
    Vec3 head = at(b->bodies[BODY_RIDER], b->def.head_point);
    r = fmaxf(r, sqrtf(length2(sub(head, c))) + model_reach(b->head_model));
    *radius = r;
}

// Leans the rider if needed, poses it once, then draws a lit pass and an additive reflective pass
// over it. The bike is not const because the rider body is moved for the duration of the call.
void bike_draw(Bike *b, int view, const float eye[3])
{
    dReal saved_position[3], saved_rotation[12];
    // Must come before pose_rider, which reads the rider body. The saved arrays are filled only
    // when this returns 1.
    int leaned = reach_fix(b, saved_position, saved_rotation);
    RiderPose pose;
    pose_rider(b, &pose);

    const GLfloat material[4] = {1, 1, 1, bike_draw_alpha};
    glEnable(GL_LIGHTING);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, material);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    draw_models(b, view, eye, &pose, 0);

    glDisable(GL_LIGHTING);
    // Reflections are added to the lit picture, so black texels change nothing.
    glBlendFunc(GL_ONE, GL_ONE);
    glBindTexture(GL_TEXTURE_2D, sky_env_texture);
    draw_models(b, view, eye, &pose, 1);

    // Switches the extra units and the shader off again, so that later fixed-function drawing is
    // not affected by the bike's maps.
    unit_texture(2, 0);
    unit_texture(1, 0);
    if (gl_has_fragment_shader)
        shader_use(SHADER_FIXED);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_BLEND);
    // Restored only after both passes, since draw_head and draw_skinned still read the rider body
    // while drawing. The physics would otherwise go on from the leaned pose.
    if (leaned) {
        dBodySetPosition(b->bodies[BODY_RIDER], saved_position[0], saved_position[1],
                         saved_position[2]);
        dBodySetRotation(b->bodies[BODY_RIDER], saved_rotation);
    }
    if (debug_level == 2)
        draw_path_markers(b);
}
