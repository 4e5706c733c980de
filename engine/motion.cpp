// The model's motion as a whole: wander and spin from the rotator, and the
// trackball's orientation that the wheel turns, with momentum.
#include "engine/motion.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>

#include "adapter/random.h"
#include "common/report.h"

// Turns random walks and wheel momentum into the model's per-frame modelview transform. The
// creators return zeroed heap state, which the apply functions advance by one frame per call and
// then hand to GL. Wander gives a translation. Spin first plays the trackball's momentum into its
// orientation quaternion, then steps three angles measured in turns. An angle's sign records its
// direction of travel and only its magnitude is drawn, so stepping and drawing must agree on that.
static const double random_range = 4294967295.0;
static const double pi = 3.141592653589793;

// Exits instead of returning null, so the creators use the result unchecked; they also rely on the
// memory being zeroed.
static void *motion_alloc(size_t size)
{
    void *p = calloc(1, size);
    if (!p) {
        report("out of memory\n");
        exit(1);
    }
    return p;
}

Rotator *rotator_create(double spin, double wander)
{
    Rotator *rot = (Rotator *)motion_alloc(sizeof *rot);
    for (int i = 0; i < 3; i++)
        rot->spin_speed[i] = spin;
    rot->wander_speed = wander;

    for (int i = 0; i < 3; i++) {
        uint32_t r1 = random_next();
        uint32_t r2 = random_next();
        rot->spin_angle[i] = r1 / random_range;
        if (r2 % 2 == 0)
            rot->spin_angle[i] = -rot->spin_angle[i];
    }

    rot->wander_frame = (int)(random_next() % 65535);

    // The mean of three draws clusters around the middle: with spin 1 the velocity lies between 0
    // and 0.006 turns a frame, mostly near 0.003, about one degree.
    for (int i = 0; i < 3; i++) {
        double scale = spin * 0.006;
        double t1 = random_next() * scale / random_range;
        double t2 = random_next() * scale / random_range;
        double t3 = random_next() * scale / random_range;
        rot->spin_velocity[i] = (t3 + (t2 + t1)) / 3;
    }

    for (int i = 0; i < 3; i++)
        rot->spin_acceleration[i] = (random_next() * 0.00012 / random_range + 0.00006) * spin;

    // Axis 0's starting velocity sets the one limit that all three axes share.
    rot->max_velocity = 2 * rot->spin_velocity[0];
    return rot;
}

// Reduced by whole turns into [0, 1). The values met are within a turn or
// two of that range; anything farther is cut down first, since stepping a
// huge value by 1 would never end.
static double turn_fraction(double v)
{
    if (v >= 2 || v < -2)
        v = fmod(v, 1.0);
    while (v < 0)
        v += 1;
    // Must follow the loop above: a tiny negative value plus 1 can round to exactly 1, which this
    // brings back to 0.
    while (v >= 1)
        v -= 1;
    return v;
}

void rotator_step_axis(double *angle, double *velocity, double *acceleration, double spin_speed,
                       double max_velocity)
{
    if (spin_speed == 0)
        return;

    // The sign survives the wrap. With velocity 0.003, 0.999 becomes 0.002, while -0.001 becomes
    // -0.998: a negative angle's magnitude runs downwards.
    double p = *angle;
    double n = p + *velocity;
    if (p > 0)
        *angle = turn_fraction(n);
    else if (p == 0)
        *angle = -turn_fraction(n);
    else
        *angle = -turn_fraction(-n);

    *velocity += *acceleration;
    // The velocity is not clamped; the reversed acceleration brings it back over the next frames.
    if (*velocity > max_velocity || *velocity < -max_velocity) {
        *acceleration = -*acceleration;
    } else if (*velocity < 0) {
        // Three times in four the axis stops, then rests or speeds up again. Otherwise it
        // reverses: flipping the angle's sign leaves the drawn magnitude unchanged, so the picture
        // does not jump.
        if (random_next() % 4 != 0) {
            *velocity = 0;
            if (random_next() % 2 == 1)
                *acceleration = 0;
            else
                *acceleration = fabs(*acceleration);
        } else {
            *velocity = -*velocity;
            *acceleration = -*acceleration;
            *angle = -*angle;
        }
    }

    if (random_next() % 120 == 0)
        *acceleration = -*acceleration;

    // This also wakes an axis resting with zero velocity and zero acceleration, which nothing else
    // here would move.
    if (random_next() % 200 == 0) {
        if (*acceleration == 0)
            *acceleration = 0.00001;
        else if (random_next() % 2 == 1)
            *acceleration *= 1.2;
        else
            *acceleration *= 0.8;
    }
}

void rotator_wander_position(Rotator *rot, double position[3])
{
    if (rot->wander_speed == 0) {
        position[0] = position[1] = position[2] = 0.5;
        return;
    }
    // NOTE: the int counter would overflow after two years of frames. At the
    // wander speed the program uses, ROTATOR_WANDER_WRAP frames are whole
    // periods of all three sines, so going back by it makes no jump.
    if (rot->wander_frame >= ROTATOR_WANDER_WRAP)
        rot->wander_frame -= ROTATOR_WANDER_WRAP;
    double f = ++rot->wander_frame;
    position[0] = (1 + sin(rot->wander_speed * 0.71 * f * 0.5 * pi)) / 2;
    position[1] = (1 + sin(rot->wander_speed * 0.53 * f * 0.5 * pi)) / 2;
    position[2] = (1 + sin(rot->wander_speed * 0.37 * f * 0.5 * pi)) / 2;
}

Trackball *trackball_create(void)
{
    Trackball *tb = (Trackball *)motion_alloc(sizeof *tb);
    // The identity quaternion; with all four parts zero, trackball_drag would divide by a zero
    // length.
    tb->orientation[3] = 1;
    return tb;
}

void trackball_rotation(double p1x, double p1y, double p2x, double p2y, double q[4])
{
    q[0] = q[1] = q[2] = 0;
    q[3] = 1;
    if (p1x == p2x && p1y == p2y)
        return;

    // A ball of radius 0.8, continued outside radius / sqrt(2) by a
    // hyperbolic sheet that meets it there.
    const double sphere_limit = 0.5656854249492381;
    double d1 = sqrt(p1x * p1x + p1y * p1y);
    double d2 = sqrt(p2x * p2x + p2y * p2y);
    double z1 = d1 < sphere_limit ? sqrt(0.64 - d1 * d1) : 0.32 / d1;
    double z2 = d2 < sphere_limit ? sqrt(0.64 - d2 * d2) : 0.32 / d2;

    // The axis is p2 x p1, the reverse of the drag; trackball_matrix reverses it again.
    double ax = p2y * z1 - p1y * z2;
    double ay = p1x * z2 - p2x * z1;
    double az = p2x * p1y - p1x * p2y;
    double length = sqrt(ax * ax + ay * ay + az * az);
    // Lifted points on one line through the centre give no axis: no turn.
    if (length == 0)
        return;

    double dx = p1x - p2x, dy = p1y - p2y, dz = z1 - z2;
    // Half the chord over the radius is the sine of half the angle. Points on the sheet can lie
    // more than a diameter apart, hence the clamp before asin. A wheel step from 1000 to 990 in
    // 2000 pixels is a chord of 0.01, so t is 0.00625 and the turn about 0.7 degrees.
    double t = sqrt(dx * dx + dy * dy + dz * dz) / 1.6;
    if (t > 1)
        t = 1;
    double half_angle = asin(t);
    double s = sin(half_angle) / length;
    q[0] = ax * s;
    q[1] = ay * s;
    q[2] = az * s;
    q[3] = cos(half_angle);
}

void trackball_drag(Trackball *tb, int width, int height, double x, double y)
{
    double ox = tb->last_x, oy = tb->last_y;
    // Stored before the size check, so a drag in an empty area still moves the starting point of
    // the next one.
    tb->last_x = x;
    tb->last_y = y;
    tb->width = width;
    tb->height = height;
    if (width <= 0 || height <= 0)
        return;

    double q[4];
    // Pixels map to -1..1 with y pointing up, so 1000 of 2000 is 0.
    trackball_rotation((2 * ox - width) / width, (height - 2 * oy) / height,
                       (2 * x - width) / width, (height - 2 * y) / height, q);

    const double *a = tb->orientation;
    // All four products are finished before any is stored, since a points at the orientation being
    // replaced.
    double r[4] = {
        a[3] * q[0] + a[0] * q[3] + a[1] * q[2] - a[2] * q[1],
        a[3] * q[1] - a[0] * q[2] + a[1] * q[3] + a[2] * q[0],
        a[3] * q[2] + a[0] * q[1] - a[1] * q[0] + a[2] * q[3],
        a[3] * q[3] - a[0] * q[0] - a[1] * q[1] - a[2] * q[2],
    };
    // Rescaling stops rounding errors from building up over many drags; trackball_matrix assumes
    // unit length.
    double length = sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3]);
    for (int i = 0; i < 4; i++)
        tb->orientation[i] = r[i] / length;
}

// One axis of the momentum: shrink it by its decay; it stops when it
// crosses zero.
static void momentum_decay(double *momentum, double *decay)
{
    // From the wheel's 10 with decay 0.1, this takes about 100 frames and some 500 pixels of
    // travel. Momentum and decay must share a sign, or the momentum would grow.
    int was_positive = *momentum > 0;
    *momentum -= *decay;
    if ((*momentum > 0) != was_positive) {
        *momentum = 0;
        *decay = 0;
    }
}

void trackball_momentum_step(Trackball *tb)
{
    if (tb->held || (tb->momentum_decay_x == 0 && tb->momentum_decay_y == 0))
        return;
    trackball_drag(tb, tb->width, tb->height, tb->last_x + tb->momentum_x,
                   tb->last_y + tb->momentum_y);
    momentum_decay(&tb->momentum_x, &tb->momentum_decay_x);
    momentum_decay(&tb->momentum_y, &tb->momentum_decay_y);
}

void trackball_matrix(const double q[4], float m[16])
{
    const double q0 = q[0], q1 = q[1], q2 = q[2], q3 = q[3];
    // Read by columns, this is the transpose of the usual matrix for q, so it turns the opposite
    // way. That cancels the reversed axis in trackball_rotation, and the model follows the drag.
    const double v[16] = {
        1 - 2 * (q1 * q1 + q2 * q2), 2 * (q0 * q1 - q2 * q3), 2 * (q2 * q0 + q1 * q3), 0,
        2 * (q0 * q1 + q2 * q3), 1 - 2 * (q2 * q2 + q0 * q0), 2 * (q1 * q2 - q0 * q3), 0,
        2 * (q2 * q0 - q1 * q3), 2 * (q1 * q2 + q0 * q3), 1 - 2 * (q1 * q1 + q0 * q0), 0,
        0, 0, 0, 1,
    };
    for (int i = 0; i < 16; i++)
        m[i] = (float)v[i];
}

void motion_apply_wander(Rotator *rot)
{
    double p[3];
    rotator_wander_position(rot, p);
    // The unit cube becomes x -9 to 7, y -7 to 7 and z -10 to 6; a still wander at 0.5 gives (-1,
    // 0, -2).
    glTranslatef((float)(16 * p[0] - 9), (float)(14 * p[1] - 7), (float)(16 * p[2] - 10));
}

void motion_apply_spin(Rotator *rot, Trackball *tb)
{
    // Runs before the matrix is built, so this frame's momentum already shows. The orientation is
    // multiplied in ahead of the spin rotations, so the wheel turns the already spun model.
    trackball_momentum_step(tb);

    float m[16];
    trackball_matrix(tb->orientation, m);
    glMultMatrixf(m);

    for (int i = 0; i < 3; i++)
        rotator_step_axis(&rot->spin_angle[i], &rot->spin_velocity[i], &rot->spin_acceleration[i],
                          rot->spin_speed[i], rot->max_velocity);

    glRotatef((float)(fabs(rot->spin_angle[0]) * 360), 1, 0, 0);
    glRotatef((float)(fabs(rot->spin_angle[1]) * 360), 0, 1, 0);
    glRotatef((float)(fabs(rot->spin_angle[2]) * 360), 0, 0, 1);
}
