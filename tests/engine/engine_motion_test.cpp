// The rotator (spin and wander) and the trackball (wheel-turned orientation
// with momentum), on plain values and applied to the GL modelview matrix.
#include <gtest/gtest.h>

#include <EGL/egl.h>
#include <GL/gl.h>
#include <X11/Xlib.h>

#include <cmath>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>

#include "engine/motion.h"
#include "support/engine_catalogue_child.h"
#include "common/harness.h"
#include "support/gl_window.h"
#include "support/sanitizer.h"

// Checks a small motion library by predicting its results. The rotator tests start from a known
// random state, peek at the coming draws and work out from them what creating or stepping a
// rotator must give. The trackball tests set positions and momentum by hand and compare
// quaternions and matrices. The last group runs both through the GL modelview matrix and reads it
// back, in one context shared by the group. `range` is the largest 32-bit draw, so a draw divided
// by it falls between 0 and 1.
static const double range = 4294967295.0;

// ---------------------------------------------------------------------------
// Rotator

class RotatorTest : public testing::Test {
protected:
    // Puts the generator in the same state before each test of this fixture, so the draws do not
    // depend on which tests ran earlier.
    void SetUp() override { random_known_state(777); }
};

TEST_F(RotatorTest, CreateDrawsInOrder)
{
    // Peeking leaves the generator where it is, so r[0] is the first draw that rotator_create
    // takes. Twenty values are read for nineteen draws: the last one shows where the generator
    // stands afterwards.
    std::vector<uint32_t> r = peek_random(20);
    Rotator *rot = rotator_create(0.5, 0.01);
    ASSERT_NE(rot, nullptr);

    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(rot->spin_speed[i], 0.5);
        // Each axis uses two draws in a row, first the size and then the sign, with an even draw
        // giving a negative angle. The three axes therefore use r[0] to r[5].
        double magnitude = r[2 * i] / range;
        EXPECT_EQ(rot->spin_angle[i], r[2 * i + 1] % 2 == 0 ? -magnitude : magnitude) << i;
    }
    EXPECT_EQ(rot->wander_speed, 0.01);
    EXPECT_EQ(rot->wander_frame, (int)(r[6] % 65535));
    for (int i = 0; i < 3; i++) {
        // With a spin speed of 0.5 the scale is 0.003, and the velocity is the mean of three draws
        // up to that size. The sum is grouped as t3 + (t2 + t1) because floating-point addition
        // depends on the grouping and the comparison is exact.
        double scale = 0.5 * 0.006;
        double t1 = r[7 + 3 * i] * scale / range;
        double t2 = r[8 + 3 * i] * scale / range;
        double t3 = r[9 + 3 * i] * scale / range;
        EXPECT_EQ(rot->spin_velocity[i], (t3 + (t2 + t1)) / 3) << i;
        // The accelerations are drawn after the velocities of all three axes, from r[16] to r[18].
        // The formula spans 0.00003 to 0.00009 at spin speed 0.5.
        EXPECT_EQ(rot->spin_acceleration[i], (r[16 + i] * 0.00012 / range + 0.00006) * 0.5) << i;
    }
    // The bound comes from the first axis alone, although it is one value for the whole rotator.
    EXPECT_EQ(rot->max_velocity, 2 * rot->spin_velocity[0]);
    // Nineteen draws, no more.
    EXPECT_EQ(peek_random(1)[0], r[19]);
    free(rot);
}

TEST_F(RotatorTest, DefaultSpeedsStayInTheirRanges)
{
    // The generator is not reset between rounds, so the 500 rotators come from successive
    // stretches of the sequence.
    for (int k = 0; k < 500; k++) {
        Rotator *rot = rotator_create(0.5, 0.01);
        for (int i = 0; i < 3; i++) {
            EXPECT_GE(rot->spin_velocity[i], 0);
            EXPECT_LE(rot->spin_velocity[i], 0.003);
            EXPECT_GE(rot->spin_acceleration[i], 0.00003);
            EXPECT_LE(rot->spin_acceleration[i], 0.00009);
            EXPECT_GT(rot->spin_angle[i], -1);
            EXPECT_LT(rot->spin_angle[i], 1);
        }
        // Twice the largest possible velocity of the first axis, 2 x 0.003.
        EXPECT_LE(rot->max_velocity, 0.006);
        EXPECT_GE(rot->wander_frame, 0);
        EXPECT_LT(rot->wander_frame, 65535);
        free(rot);
    }
}

TEST_F(RotatorTest, NoSpinMeansNoVelocity)
{
    std::vector<uint32_t> r = peek_random(20);
    // The spin speed is a factor of both velocity and acceleration, so 0 clears them whatever is
    // drawn. The draws are still used up, which keeps the sequence the same for whatever draws
    // next.
    Rotator *rot = rotator_create(0, 0);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(rot->spin_speed[i], 0);
        EXPECT_EQ(rot->spin_velocity[i], 0);
        EXPECT_EQ(rot->spin_acceleration[i], 0);
    }
    EXPECT_EQ(rot->max_velocity, 0);
    EXPECT_EQ(rot->wander_speed, 0);
    // The angles and the wander frame are drawn all the same.
    EXPECT_EQ(std::fabs(rot->spin_angle[0]), r[0] / range);
    EXPECT_EQ(peek_random(1)[0], r[19]);
    free(rot);
}

TEST_F(RotatorTest, AngleWrapsWithinATurn)
{
    // The sign of an angle is kept as a mark of direction while its size wraps within a turn. From
    // -0.001 a velocity of 0.003 gives 0.002 past zero, which wraps to a size of 0.998 and is
    // stored as -0.998. A start at exactly 0 takes the negative sign, so 0 and 0.25 give -0.25.
    struct {
        double angle, velocity, expected;
    } cases[] = {
        {0.999, 0.003, 0.002},   {-0.001, 0.003, -0.998}, {0.5, 0.25, 0.75},
        {0.9, 0.3, 0.2},         {0, 0.25, -0.25},        {-0.5, 0.25, -0.25},
        {-0.2, 0.5, -0.7},       {-0.9, 0.05, -0.85},     {0.25, 0, 0.25},
        // Far outside a turn: cut down, not stepped one by one.
        {0.5, 2.25, 0.75},       {-0.5, -3.25, -0.75},    {0.5, 1e20, 0},
        {-0.25, -1e300, 0},
    };
    for (const auto &c : cases) {
        double angle = c.angle, velocity = c.velocity, acceleration = 0;
        // Zero acceleration keeps the velocity unchanged through the step. The negative velocities
        // in the table lie beyond the bound of 1 on purpose: a negative velocity within the bound
        // would be stopped or turned round, as VelocityRules shows.
        rotator_step_axis(&angle, &velocity, &acceleration, 0.5, 1);
        EXPECT_NEAR(angle, c.expected, 1e-12) << c.angle << " + " << c.velocity;
        EXPECT_EQ(velocity, c.velocity);
    }
    // An endless velocity leaves no angle, and the step still ends.
    {
        double angle = 0.5, velocity = INFINITY, acceleration = 0;
        rotator_step_axis(&angle, &velocity, &acceleration, 0.5, 1);
        EXPECT_TRUE(std::isnan(angle));
    }
    // Shown by its size: the negative angle above is 359.28 degrees.
    double angle = -0.001, velocity = 0.003, acceleration = 0;
    rotator_step_axis(&angle, &velocity, &acceleration, 0.5, 1);
    EXPECT_NEAR(std::fabs(angle) * 360, 359.28, 1e-9);
}

TEST_F(RotatorTest, ZeroSpinSpeedLeavesTheAxis)
{
    std::vector<uint32_t> before = peek_random(1);
    // Values that an ordinary step would change: the angle would move by -0.3 and the velocity
    // would grow by 0.7. The peeked draw shows that the early way out uses no randomness either.
    double angle = 0.5, velocity = -0.3, acceleration = 0.7;
    rotator_step_axis(&angle, &velocity, &acceleration, 0, 0.01);
    EXPECT_EQ(angle, 0.5);
    EXPECT_EQ(velocity, -0.3);
    EXPECT_EQ(acceleration, 0.7);
    EXPECT_EQ(peek_random(1)[0], before[0]);
}

// Advances the generator to the first place where the next draws satisfy
// `upcoming`; returns the draws from there.
static std::vector<uint32_t> advance_until(const std::function<bool(const uint32_t *)> &upcoming)
{
    const size_t window = 200000;
    // The extra 8 values let the condition look ahead, and the caller index the result, even when
    // the match is at the end of the window. The conditions below read up to r[3] and the caller
    // up to r[4].
    std::vector<uint32_t> r = peek_random(window + 8);
    for (size_t i = 0; i < window; i++) {
        if (upcoming(&r[i])) {
            // The search worked on peeked values, so the generator still stands at r[0].
            // Discarding i draws makes r[i] the next one the code under test receives.
            for (size_t k = 0; k < i; k++)
                random_next();
            return std::vector<uint32_t>(r.begin() + i, r.end());
        }
    }
    // Marks the test as failed but still returns a full vector, so the caller can go on indexing
    // it.
    ADD_FAILURE() << "no such draws ahead";
    return r;
}

TEST_F(RotatorTest, VelocityRules)
{
    // One step from a fixed angle of 0.3. `upcoming` picks the random branches the step will take,
    // and `draws` is how many values it must use on that path.
    struct Case {
        const char *what;
        double velocity, acceleration, max_velocity;
        std::function<bool(const uint32_t *)> upcoming;
        double expected_angle, expected_velocity, expected_acceleration;
        size_t draws;
    };
    // The angle moves by the old velocity, then the velocity by the old acceleration: 0.3 + 0.002
    // = 0.302 and 0.002 + 0.001 = 0.003. Changes to the acceleration come last and count from the
    // next step on. Over the bound, 0.0095 + 0.001 = 0.0105 is kept and the acceleration turns to
    // -0.001, so the next step comes back inside. Below zero, 0.0005 - 0.001 = -0.0005 either
    // becomes 0 or, one time in four, flips the signs of angle, velocity and acceleration
    // together.
    const Case cases[] = {
        {"in bounds: only the velocity moves", 0.002, 0.001, 0.01,
         [](const uint32_t *r) { return r[0] % 120 != 0 && r[1] % 200 != 0; }, 0.302, 0.003,
         0.001, 2},
        {"one in 120 turns the acceleration", 0.002, 0.001, 0.01,
         [](const uint32_t *r) { return r[0] % 120 == 0 && r[1] % 200 != 0; }, 0.302, 0.003,
         -0.001, 2},
        {"one in 200 starts a still acceleration", 0.002, 0, 0.01,
         [](const uint32_t *r) { return r[0] % 120 != 0 && r[1] % 200 == 0; }, 0.302, 0.002,
         0.00001, 2},
        {"one in 200 grows it on odd", 0.002, 0.001, 0.01,
         [](const uint32_t *r) { return r[0] % 120 != 0 && r[1] % 200 == 0 && r[2] % 2 == 1; },
         0.302, 0.003, 0.0012, 3},
        {"one in 200 shrinks it on even", 0.002, 0.001, 0.01,
         [](const uint32_t *r) { return r[0] % 120 != 0 && r[1] % 200 == 0 && r[2] % 2 == 0; },
         0.302, 0.003, 0.0008, 3},
        {"over the bound: turned, not clipped", 0.0095, 0.001, 0.01,
         [](const uint32_t *r) { return r[0] % 120 != 0 && r[1] % 200 != 0; }, 0.3095, 0.0105,
         -0.001, 2},
        {"under the negative bound", -0.0095, -0.001, 0.01,
         [](const uint32_t *r) { return r[0] % 120 != 0 && r[1] % 200 != 0; }, 0.2905, -0.0105,
         0.001, 2},
        {"below zero: stops, acceleration cleared on odd", 0.0005, -0.001, 0.01,
         [](const uint32_t *r) {
             // The draws for a velocity below zero come before the usual two. r[0] rules out the
             // full turn, r[1] decides between clearing and making positive, and r[2] and r[3]
             // then take the parts of the one-in-120 and one-in-200 draws.
             return r[0] % 4 != 0 && r[1] % 2 == 1 && r[2] % 120 != 0 && r[3] % 200 != 0;
         },
         0.3005, 0, 0, 4},
        {"below zero: stops, acceleration made positive on even", 0.0005, -0.001, 0.01,
         [](const uint32_t *r) {
             return r[0] % 4 != 0 && r[1] % 2 == 0 && r[2] % 120 != 0 && r[3] % 200 != 0;
         },
         0.3005, 0, 0.001, 4},
        {"below zero, one in four: everything turns", 0.0005, -0.001, 0.01,
         [](const uint32_t *r) { return r[0] % 4 == 0 && r[1] % 120 != 0 && r[2] % 200 != 0; },
         -0.3005, 0.0005, 0.001, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case searches on from where the last one left the generator, since there is no
        // reset inside the loop.
        std::vector<uint32_t> r = advance_until(c.upcoming);
        double angle = 0.3, velocity = c.velocity, acceleration = c.acceleration;
        rotator_step_axis(&angle, &velocity, &acceleration, 0.5, c.max_velocity);
        EXPECT_NEAR(angle, c.expected_angle, 1e-12);
        EXPECT_NEAR(velocity, c.expected_velocity, 1e-12);
        EXPECT_NEAR(acceleration, c.expected_acceleration, 1e-12);
        EXPECT_EQ(peek_random(1)[0], r[c.draws]) << "draws used";
    }
}

TEST(RotatorWander, PositionFollowsTheFrame)
{
    Rotator rot;
    memset(&rot, 0, sizeof rot);
    double p[3];

    // A wander speed of 0 puts the position in the middle and leaves the counter alone, so the
    // frame number is of no account here.
    rot.wander_frame = 41;
    rotator_wander_position(&rot, p);
    EXPECT_EQ(p[0], 0.5);
    EXPECT_EQ(p[1], 0.5);
    EXPECT_EQ(p[2], 0.5);
    EXPECT_EQ(rot.wander_frame, 41);

    rot.wander_speed = 0.01;
    // The counter goes up before the position is worked out, so a stored 99 gives the position of
    // frame 100. For x that is sin(0.01 x 0.71 x 100 x pi / 2) = 0.898, and (1 + 0.898) / 2 =
    // 0.949.
    rot.wander_frame = 99;
    rotator_wander_position(&rot, p);
    EXPECT_EQ(rot.wander_frame, 100);
    EXPECT_NEAR(p[0], 0.9490137878803078, 1e-15);
    EXPECT_NEAR(p[1], 0.8698155474893048, 1e-15);
    EXPECT_NEAR(p[2], 0.7745114089990659, 1e-15);
}

// The wander position at an unwrapped frame number.
static void wander_at(double speed, double frame, double p[3])
{
    const double pi = 3.141592653589793;
    // The factors are multiplied in a fixed order because one test below compares the results for
    // exact equality. The frame is a double so that it can run past INT_MAX.
    p[0] = (1 + std::sin(speed * 0.71 * frame * 0.5 * pi)) / 2;
    p[1] = (1 + std::sin(speed * 0.53 * frame * 0.5 * pi)) / 2;
    p[2] = (1 + std::sin(speed * 0.37 * frame * 0.5 * pi)) / 2;
}

TEST(RotatorWander, CounterGoesBackWithoutAJump)
{
    // At a speed of 0.01, 40000 frames make 71, 53 and 37 whole waves on the three axes, so going
    // back by a multiple of 40000 moves nothing. The wrap value itself is still stored and the
    // frame after it is 1: from two below, five steps end at 3. In the last case the wrap is
    // subtracted before 2 is added, as INT_MAX + 2 would overflow an int.
    struct {
        const char *what;
        int frame;      // before the first step
        int steps;
        int stored;     // wander_frame after the last step
    } cases[] = {
        {"up to the turning point", ROTATOR_WANDER_WRAP - 3, 3, ROTATOR_WANDER_WRAP},
        {"across it", ROTATOR_WANDER_WRAP - 2, 5, 3},
        {"a counter already past it", INT_MAX, 2, INT_MAX - ROTATOR_WANDER_WRAP + 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Rotator rot;
        memset(&rot, 0, sizeof rot);
        rot.wander_speed = 0.01;
        rot.wander_frame = c.frame;
        for (int k = 1; k <= c.steps; k++) {
            double got[3], want[3];
            rotator_wander_position(&rot, got);
            // Where the picture would be had the counter kept on counting.
            wander_at(0.01, (double)c.frame + k, want);
            // The two sines have very different arguments once the counter has gone back, so they
            // agree to within rounding and not bit for bit.
            for (int i = 0; i < 3; i++)
                EXPECT_NEAR(got[i], want[i], 1e-6) << "step " << k << " axis " << i;
            EXPECT_GT(rot.wander_frame, 0);
            EXPECT_LE(rot.wander_frame, ROTATOR_WANDER_WRAP);
        }
        EXPECT_EQ(rot.wander_frame, c.stored);
    }
}

TEST(RotatorWander, UnchangedBeforeTheTurningPoint)
{
    // The same value, bit for bit, as the plain formula at the frame.
    const int frames[] = {1, 65535, 1000000, ROTATOR_WANDER_WRAP - 1};
    // The stored frame is one less than the frame tested, because the step counts up first. The
    // last entry is the highest frame below the turning point.
    for (int frame : frames) {
        Rotator rot;
        memset(&rot, 0, sizeof rot);
        rot.wander_speed = 0.01;
        rot.wander_frame = frame - 1;
        double got[3], want[3];
        rotator_wander_position(&rot, got);
        wander_at(0.01, frame, want);
        EXPECT_EQ(rot.wander_frame, frame);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(got[i], want[i]) << frame << " axis " << i;
    }
}

TEST(MotionMemory, NoMemoryForTheRecordsIsReported)
{
    SKIP_UNDER_ASAN(ASAN_NEEDS_ADDRESS_SPACE);
    // The expected message begins with this name.
    program_name = "engine";
    struct {
        const char *what;
        void (*make)();
    } cases[] = {
        {"rotator", [] { free(rotator_create(0.5, 0.01)); }},
        {"trackball", [] { free(trackball_create()); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Memory is used up in a child process, so the test program keeps its own and can read the
        // child's exit status and error output. The creating function is expected to end the
        // process with status 1 and not to return to its caller.
        ChildResult child = run_in_child([&] {
            exhaust_memory();
            c.make();
        });
        EXPECT_EQ(child.exit_status, 1);
        EXPECT_EQ(child.err, "engine: out of memory\n");
    }
}

// ---------------------------------------------------------------------------
// Trackball

static double quat_length(const double q[4])
{
    // Quaternions here are stored as x, y, z, w, with the scalar part in q[3].
    return std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
}

// q v q*, for a unit q.
static void quat_rotate(const double q[4], const double v[3], double out[3])
{
    // t = 2 (q.xyz x v); v' = v + w t + q.xyz x t
    double t[3] = {2 * (q[1] * v[2] - q[2] * v[1]), 2 * (q[2] * v[0] - q[0] * v[2]),
                   2 * (q[0] * v[1] - q[1] * v[0])};
    out[0] = v[0] + q[3] * t[0] + (q[1] * t[2] - q[2] * t[1]);
    out[1] = v[1] + q[3] * t[1] + (q[2] * t[0] - q[0] * t[2]);
    out[2] = v[2] + q[3] * t[2] + (q[0] * t[1] - q[1] * t[0]);
}

TEST(TrackballRotation, SamePointsGiveTheIdentity)
{
    // Filled with 9 so that an output left unwritten would fail the checks.
    double q[4] = {9, 9, 9, 9};
    trackball_rotation(0.3, -0.2, 0.3, -0.2, q);
    EXPECT_EQ(q[0], 0);
    EXPECT_EQ(q[1], 0);
    EXPECT_EQ(q[2], 0);
    EXPECT_EQ(q[3], 1);
}

TEST(TrackballRotation, VanishingAxisGivesTheIdentity)
{
    // Distinct points whose axis is too short to square: no turn, not NaN.
    double q[4];
    // The axis is about 1e-200 long and its square underflows to 0. Dividing by that length would
    // give NaN.
    trackball_rotation(0, 0, 1e-200, 0, q);
    EXPECT_EQ(q[0], 0);
    EXPECT_EQ(q[1], 0);
    EXPECT_EQ(q[2], 0);
    EXPECT_EQ(q[3], 1);
}

TEST(TrackballRotation, WheelUpStepTurnsAboutX)
{
    double q[4];
    // The points lie about 0.01 apart on a ball of radius 0.8, so the sine of half the angle is
    // about 0.01 / 1.6 = 0.00625. That makes a turn of roughly 0.716 degrees.
    trackball_rotation(0, 0, 0, 0.01, q);
    EXPECT_GT(q[0], 0);
    EXPECT_EQ(q[1], 0);
    EXPECT_EQ(q[2], 0);
    EXPECT_NEAR(2 * std::acos(q[3]) * 180 / M_PI, 0.7162158961949409, 1e-9);
    EXPECT_NEAR(quat_length(q), 1, 1e-15);
}

TEST(TrackballRotation, FarPointsTurnAtMostHalfARound)
{
    // Both on the hyperbolic sheet, 10 apart: the half angle is limited to 90 degrees.
    double q[4];
    // The distance of 10 over 1.6 gives 6.25, which is no sine and is cut to 1. The half angle is
    // then 90 degrees, leaving w at 0 and the axis along -y.
    trackball_rotation(-5, 0, 5, 0, q);
    EXPECT_NEAR(q[0], 0, 1e-15);
    EXPECT_NEAR(q[1], -1, 1e-15);
    EXPECT_NEAR(q[2], 0, 1e-15);
    EXPECT_NEAR(q[3], 0, 1e-15);
}

TEST(TrackballRotation, CarriesTheSecondPointOntoTheFirst)
{
    // Points inside 0.8 / sqrt(2) lift onto the ball of radius 0.8.
    struct {
        double p1x, p1y, p2x, p2y;
    } cases[] = {
        {0, 0, 0.3, 0.2}, {0.1, -0.2, -0.3, 0.1}, {0.5, 0, 0, 0.5}, {-0.4, -0.3, 0.2, 0.45},
    };
    for (const auto &c : cases) {
        double q[4];
        trackball_rotation(c.p1x, c.p1y, c.p2x, c.p2y, q);
        // Inside that limit the height is what completes a length of 0.8, since x² + y² + z² =
        // 0.64.
        double p1[3] = {c.p1x, c.p1y, std::sqrt(0.64 - c.p1x * c.p1x - c.p1y * c.p1y)};
        double p2[3] = {c.p2x, c.p2y, std::sqrt(0.64 - c.p2x * c.p2x - c.p2y * c.p2y)};
        double moved[3];
        quat_rotate(q, p2, moved);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(moved[i], p1[i], 1e-12) << c.p1x << "," << c.p1y << " " << i;
        EXPECT_NEAR(quat_length(q), 1, 1e-15);
    }
}

TEST(TrackballMatrix, ColumnsAsGlTakesThem)
{
    // The matrix turns the opposite way to its quaternion. A quarter turn about z would carry x to
    // y, yet the first column here is (0, -1, 0), which carries x to -y. As the quaternion takes
    // the second point of a drag back to the first, the matrix makes the model follow from the
    // first to the second.
    struct {
        double q[4];
        float m[16];
    } cases[] = {
        {{0, 0, 0, 1}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        // A quarter turn about z.
        {{0, 0, M_SQRT1_2, M_SQRT1_2}, {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        // Half a turn about x.
        {{1, 0, 0, 0}, {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}},
    };
    for (const auto &c : cases) {
        float m[16];
        trackball_matrix(c.q, m);
        for (int i = 0; i < 16; i++)
            EXPECT_NEAR(m[i], c.m[i], 1e-7) << i;
    }
}

TEST(TrackballCreate, StartsAtTheIdentity)
{
    Trackball *tb = trackball_create();
    ASSERT_NE(tb, nullptr);
    EXPECT_EQ(tb->orientation[0], 0);
    EXPECT_EQ(tb->orientation[1], 0);
    EXPECT_EQ(tb->orientation[2], 0);
    EXPECT_EQ(tb->orientation[3], 1);
    EXPECT_EQ(tb->held, 0);
    EXPECT_EQ(tb->momentum_x, 0);
    EXPECT_EQ(tb->momentum_decay_y, 0);
    free(tb);
}

TEST(TrackballDrag, TurnsByTheMoveFromTheLastPosition)
{
    Trackball *tb = trackball_create();
    tb->last_x = tb->last_y = 1000;
    // Positions are scaled to -1..1 with y pointing up, so in a 2000 x 2000 area (1000, 990)
    // becomes (0, 0.01). The stored last position serves as the first point of the turn and is
    // then replaced.
    trackball_drag(tb, 2000, 2000, 1000, 990);
    EXPECT_EQ(tb->last_x, 1000);
    EXPECT_EQ(tb->last_y, 990);
    double q[4];
    trackball_rotation(0, 0, 0, 0.01, q);
    for (int i = 0; i < 4; i++)
        EXPECT_NEAR(tb->orientation[i], q[i], 1e-15) << i;

    // And back again.
    trackball_drag(tb, 2000, 2000, 1000, 1000);
    EXPECT_NEAR(tb->orientation[0], 0, 1e-15);
    EXPECT_NEAR(tb->orientation[3], 1, 1e-15);
    free(tb);
}

TEST(TrackballDrag, LaterTurnsComposeOnTheRight)
{
    // orientation = q1 then q2 on the right: its matrix is M(q2) M(q1).
    Trackball *tb = trackball_create();
    tb->last_x = 1000;
    tb->last_y = 1000;
    // In scaled terms (1300, 800) is (0.3, 0.2) and (700, 1500) is (-0.3, -0.5). The second drag
    // starts where the first one ended.
    trackball_drag(tb, 2000, 2000, 1300, 800);
    double q1[4];
    trackball_rotation(0, 0, 0.3, 0.2, q1);
    trackball_drag(tb, 2000, 2000, 700, 1500);
    double q2[4];
    trackball_rotation(0.3, 0.2, -0.3, -0.5, q2);

    float m1[16], m2[16], got[16];
    trackball_matrix(q1, m1);
    trackball_matrix(q2, m2);
    trackball_matrix(tb->orientation, got);
    for (int col = 0; col < 4; col++)
        for (int row = 0; row < 4; row++) {
            // Element (row, col) of M(q2) M(q1), with both matrices stored by columns. The first
            // turn acts on the model first and the second on its result, so a later drag turns
            // about the axes of the view and not those of the model.
            double sum = 0;
            for (int k = 0; k < 4; k++)
                sum += (double)m2[k * 4 + row] * m1[col * 4 + k];
            EXPECT_NEAR(got[col * 4 + row], sum, 1e-6) << row << "," << col;
        }
    EXPECT_NEAR(quat_length(tb->orientation), 1, 1e-15);
    free(tb);
}

TEST(TrackballDrag, EmptyAreaOnlyStoresThePosition)
{
    Trackball *tb = trackball_create();
    // Scaling by a width or height of 0 would divide by zero, so no turn is made. The position is
    // still taken, ready for the next drag to start from.
    trackball_drag(tb, 0, 0, 5, 6);
    EXPECT_EQ(tb->last_x, 5);
    EXPECT_EQ(tb->last_y, 6);
    EXPECT_EQ(tb->orientation[3], 1);
    EXPECT_FALSE(std::isnan(tb->orientation[0]));
    free(tb);
}

// A trackball as a wheel step leaves it, momentum on one axis.
static Trackball *wheeled_trackball(int horizontal, double delta)
{
    Trackball *tb = trackball_create();
    tb->width = tb->height = 2000;
    tb->last_x = tb->last_y = 1000;
    if (horizontal) {
        tb->momentum_x = delta;
        // The decay has the sign of the momentum and a hundredth of its size, so subtracting it
        // brings either direction to zero in about 100 steps.
        tb->momentum_decay_x = delta / 100;
    } else {
        tb->momentum_y = delta;
        tb->momentum_decay_y = delta / 100;
    }
    tb->held = 1;
    return tb;
}

TEST(TrackballMomentum, HeldMomentumWaits)
{
    // While `held` is set, a step neither moves the position nor uses up momentum.
    Trackball *tb = wheeled_trackball(0, 10);
    for (int k = 0; k < 5; k++)
        trackball_momentum_step(tb);
    EXPECT_EQ(tb->last_y, 1000);
    EXPECT_EQ(tb->momentum_y, 10);
    EXPECT_EQ(tb->orientation[3], 1);
    free(tb);
}

TEST(TrackballMomentum, ReleasedMomentumShrinksAndStopsOnTheSignChange)
{
    struct {
        int horizontal;
        double delta;
    } cases[] = {{0, 10}, {0, -10}, {1, 10}, {1, -10}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "horizontal " << c.horizontal << " delta " << c.delta);
        Trackball *tb = wheeled_trackball(c.horizontal, c.delta);
        tb->held = 0;
        // Pointers to the fields of the axis under test let one loop cover both axes, and `other`
        // shows that the second axis stays still.
        double *momentum = c.horizontal ? &tb->momentum_x : &tb->momentum_y;
        double *decay = c.horizontal ? &tb->momentum_decay_x : &tb->momentum_decay_y;
        double *position = c.horizontal ? &tb->last_x : &tb->last_y;
        double *other = c.horizontal ? &tb->last_y : &tb->last_x;
        double sign = c.delta > 0 ? 1 : -1;

        int frames = 0;
        // A decay of 0 marks the end of the movement. The frame limit stops the loop if that never
        // comes.
        while (*decay != 0 && frames < 1000) {
            double before = *momentum, at = *position;
            if (frames < 3) {
                EXPECT_NEAR(sign * before, 10 - 0.1 * frames, 1e-9);
            }
            trackball_momentum_step(tb);
            frames++;
            // The position moves by the momentum as it was before the step shrinks it.
            EXPECT_EQ(*position, at + before);
            EXPECT_EQ(*other, 1000);
            if (*decay == 0) {
                EXPECT_EQ(*momentum, 0);
                // It had shrunk to (nearly) nothing before crossing.
                EXPECT_LT(std::fabs(before), 0.1 + 1e-9);
            } else {
                EXPECT_GE(sign * *momentum, 0);
            }
        }
        // Whether a hundred subtractions of 0.1 end just above or just below zero depends on
        // rounding, so one more step may be needed. The moves 10, 9.9, ..., 0.1 add up to 505.
        EXPECT_GE(frames, 100);
        EXPECT_LE(frames, 101);
        EXPECT_NEAR(*position, 1000 + sign * 505, 0.2);
        // The model turned away from the start.
        EXPECT_LT(tb->orientation[3], 1);

        // Once stopped, a further step must change neither position nor orientation.
        double rest = *position;
        double w = tb->orientation[3];
        trackball_momentum_step(tb);
        EXPECT_EQ(*position, rest);
        EXPECT_EQ(tb->orientation[3], w);
        free(tb);
    }
}

// ---------------------------------------------------------------------------
// Applied to the modelview matrix, in a GL context of the test's own.

class MotionGl : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        gl = std::make_unique<GlWindow>();
        ASSERT_TRUE(gl->open({.surface = GlSurface::Pbuffer, .width = 16, .height = 16}))
            << gl->failure;
    }
    static void TearDownTestSuite() { gl.reset(); }
    void SetUp() override
    {
        // A failure to open the context in SetUpTestSuite is caught here before any GL call is
        // made. The matrix is reset because the context, and with it the matrix, is carried from
        // test to test.
        ASSERT_NE(gl->context, EGL_NO_CONTEXT);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        memset(&rot, 0, sizeof rot);
        tb = trackball_create();
        random_known_state(99);
    }
    void TearDown() override { free(tb); }

    static void modelview(float m[16]) { glGetFloatv(GL_MODELVIEW_MATRIX, m); }
    static void expect_matrix(const float got[16], const float want[16], float tolerance = 1e-5f)
    {
        for (int i = 0; i < 16; i++)
            EXPECT_NEAR(got[i], want[i], tolerance) << "element " << i;
    }

    static std::unique_ptr<GlWindow> gl;
    Rotator rot;
    Trackball *tb = nullptr;
};

std::unique_ptr<GlWindow> MotionGl::gl;

TEST_F(MotionGl, StillWanderSitsAtTheMiddle)
{
    rot.wander_frame = 7;
    motion_apply_wander(&rot);
    float m[16];
    modelview(m);
    // The middle position of 0.5 on each axis maps to a translation of (-1, 0, -2), found in
    // elements 12 to 14.
    const float want[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, 0, -2, 1};
    expect_matrix(m, want);
    EXPECT_EQ(rot.wander_frame, 7);
}

TEST_F(MotionGl, WanderTranslatesByTheFramesPosition)
{
    rot.wander_speed = 0.01;
    rot.wander_frame = 99;
    motion_apply_wander(&rot);
    float m[16];
    modelview(m);
    // The position of frame 100 is scaled about the middle: (0.9490 - 0.5) x 16 - 1 = 6.184,
    // (0.8698 - 0.5) x 14 = 5.177 and (0.7745 - 0.5) x 16 - 2 = 2.392.
    const float want[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0,
                            6.184220606084924f, 5.177417664850267f, 2.3921825439850544f, 1};
    expect_matrix(m, want);
    EXPECT_EQ(rot.wander_frame, 100);
}

TEST_F(MotionGl, SpinRotatesByTheAnglesSizesInAxisOrder)
{
    // Spin speeds of 0 keep the angles as they are.
    rot.spin_angle[0] = 0.25;
    rot.spin_angle[1] = -0.5;
    rot.spin_angle[2] = 0.125;
    // A translation already in the matrix shows that the spin is multiplied onto it and does not
    // replace it. The fresh trackball adds no turn of its own.
    glTranslatef(1, 2, 3);
    motion_apply_spin(&rot, tb);
    float got[16];
    modelview(got);

    glLoadIdentity();
    glTranslatef(1, 2, 3);
    glRotatef(90, 1, 0, 0);
    glRotatef(180, 0, 1, 0);
    glRotatef(45, 0, 0, 1);
    float want[16];
    modelview(want);
    expect_matrix(got, want);
}

TEST_F(MotionGl, SpinStepsTheRotatorBeforeTurning)
{
    for (int i = 0; i < 3; i++)
        rot.spin_speed[i] = 0.5;
    // Keeps the velocity well inside its bound. The angle goes from 0.1 to 0.11 before it is used,
    // and 0.11 x 360 is 39.6 degrees. The other two axes have no velocity and stay at 0.
    rot.max_velocity = 1;
    rot.spin_angle[0] = 0.1;
    rot.spin_velocity[0] = 0.01;
    motion_apply_spin(&rot, tb);
    EXPECT_NEAR(rot.spin_angle[0], 0.11, 1e-12);
    float m[16];
    modelview(m);
    const float c = 0.7705132427757891f, s = 0.6374239897486897f;   // 39.6 degrees
    const float want[16] = {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
    expect_matrix(m, want);
}

TEST_F(MotionGl, SpinAppliesTheOrientation)
{
    // A wheel-up step's turn, 0.716 degrees about x, shown tilting the front up.
    tb->last_x = tb->last_y = 1000;
    trackball_drag(tb, 2000, 2000, 1000, 990);
    motion_apply_spin(&rot, tb);
    float m[16];
    modelview(m);
    const float c = 0.9999218719480037f, s = 0.012499999999999999f;
    // The signs of s are opposite to those of the positive turn about x in the test above, because
    // the trackball matrix turns against its quaternion.
    const float want[16] = {1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1};
    expect_matrix(m, want, 1e-7f);
}

TEST_F(MotionGl, SpinPlaysReleasedMomentumFirst)
{
    tb->width = tb->height = 2000;
    tb->last_x = tb->last_y = 1000;
    // A negative y momentum moves the position up the window, the way a wheel-up step does.
    tb->momentum_y = -10;
    tb->momentum_decay_y = -0.1;
    tb->held = 1;
    motion_apply_spin(&rot, tb);
    EXPECT_EQ(tb->last_y, 1000);
    float m[16];
    modelview(m);
    EXPECT_EQ(m[5], 1);

    tb->held = 0;
    // The spin multiplies onto the current matrix, so it is cleared to show the second call by
    // itself.
    glLoadIdentity();
    motion_apply_spin(&rot, tb);
    // The momentum is played before the orientation is applied: the position goes from 1000 to
    // 990, the momentum drops to -9.9, and the turn is already in the matrix read next.
    EXPECT_EQ(tb->last_y, 990);
    EXPECT_NEAR(tb->momentum_y, -9.9, 1e-12);
    modelview(m);
    // The same turn as one wheel-up step, in this very frame.
    EXPECT_NEAR(m[6], -0.0125, 1e-6);
    EXPECT_NEAR(m[9], 0.0125, 1e-6);
}
