// The model's motion: the rotator (spin and wander) and the trackball
// (orientation turned by the wheel, with momentum).
#pragma once

struct Rotator {
    double spin_speed[3];
    double wander_speed;
    double spin_angle[3];
    double spin_velocity[3];
    double spin_acceleration[3];
    double max_velocity;
    int wander_frame;
};

struct Trackball {
    int width, height;
    double last_x, last_y;
    double momentum_x, momentum_y;
    double momentum_decay_x, momentum_decay_y;
    double orientation[4];   // x, y, z, w
    int held;
};

Rotator *rotator_create(double spin, double wander);
void rotator_step_axis(double *angle, double *velocity, double *acceleration,
                       double spin_speed, double max_velocity);
Trackball *trackball_create(void);
void trackball_drag(Trackball *tb, int width, int height, double x, double y);
void trackball_rotation(double p1x, double p1y, double p2x, double p2y, double q[4]);

// The wander counter goes back by this many frames before it could
// overflow. At a wander speed of 0.01 the sines of the three axes run
// through 3.55, 2.65 and 1.85 million whole periods in it.
enum { ROTATOR_WANDER_WRAP = 2000000000 };

// The pieces of the per-frame motion, on plain values.
// Advances the wander (when its speed is not 0) and gives its position in
// the unit cube.
void rotator_wander_position(Rotator *rot, double position[3]);
// Plays one frame of the momentum, unless it is held or spent.
void trackball_momentum_step(Trackball *tb);
// The orientation's matrix, column by column as glMultMatrixf takes it.
void trackball_matrix(const double q[4], float m[16]);

// Per-frame motion, applied by the frame drawing to the modelview matrix.
// Wander: advances the wander (when its speed is not 0) and translates.
void motion_apply_wander(Rotator *rot);
// Spin: trackball momentum, orientation matrix, rotator step, the three rotations.
void motion_apply_spin(Rotator *rot, Trackball *tb);
