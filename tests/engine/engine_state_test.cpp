// Engine state: angle and kinematics tables, the crank advance, the
// viewport of ordinary, tall and very wide windows, the two display lists,
// and what re-initialisation and resizing do to a screen's GL objects.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <GL/glu.h>

#include "engine/catalogue.h"
#include "engine/draw.h"
#include "engine/shapes.h"
#include "engine/state.h"
#include "support/engine_state_egl.h"
#include "gl/glx_entry.h"
#include "support/xclient.h"

namespace {

// Frees the structure alone. Display lists built through it belong to the GL context, so the tests
// that build them delete them by hand.
struct FreeState {
    void operator()(EngineState *es) const { free(es); }
};
using StatePtr = std::unique_ptr<EngineState, FreeState>;

TEST(EngineStateTables, AngleTablesHoldWholeDegrees)
{
    StatePtr es(test_engine_state(1280, 720));
    EXPECT_EQ(es->sin_table[0], 0.0f);
    EXPECT_EQ(es->cos_table[0], 1.0f);
    // The case of 450 is 360 + 90: the tables run on into a second turn, so an angle anywhere in
    // the 720-degree cycle can index them without being reduced first.
    struct { int degrees; float sine, cosine; } cases[] = {
        { 90, 1, 0 }, { 180, 0, -1 }, { 270, -1, 0 }, { 360, 0, 1 }, { 450, 1, 0 }, { 30, 0.5f, 0.8660254f },
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.degrees);
        EXPECT_NEAR(es->sin_table[c.degrees], c.sine, 1e-5);
        EXPECT_NEAR(es->cos_table[c.degrees], c.cosine, 1e-5);
    }
}

TEST(EngineStateTables, KinematicsOfRadiusOneAndRodFive)
{
    StatePtr es(test_engine_state(1280, 720));
    // The count doubles as the sign that the tables are ready: 0 before the fill, 720 after it,
    // one entry per degree of the cycle.
    EXPECT_EQ(es->tables_filled, 0);
    engine_kinematics_fill(es.get());
    EXPECT_EQ(es->tables_filled, 720);

    // The piston height is cos k + sqrt(25 - sin² k): 1 + 5 = 6 at the top, -1 + 5 = 4 at the
    // bottom, sqrt(24) = 4.899 at 90. The rod angle is in degrees with 57 as the factor: 0.201358
    // x 57 = 11.4774. A factor of 180/pi would give 11.537, far outside the tolerance.
    struct { int k; double piston, rod_angle; } cases[] = {
        { 0, 6.0, 0.0 },                       // top dead centre
        { 90, std::sqrt(24.0), -11.4774 },     // -asin(0.2) x 57
        { 180, 4.0, 0.0 },                     // bottom dead centre
        { 270, std::sqrt(24.0), 11.4774 },
        { 360, 6.0, 0.0 },
        { 450, std::sqrt(24.0), -11.4774 },
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.k);
        EXPECT_NEAR(es->piston_table[c.k], c.piston, 1e-4);
        EXPECT_NEAR(es->rod_angle_table[c.k], c.rod_angle, 1e-3);
    }
    EXPECT_EQ(es->piston_table[0], 6.0f);
    EXPECT_EQ(es->rod_angle_table[0], 0.0f);
    for (int k = 0; k < 720; k++) {
        SCOPED_TRACE(k);
        // Whatever the angle, the distance from pin to piston must come out as the rod's length,
        // which ties the piston and pin positions together.
        EXPECT_NEAR(es->rod_length_table[k], 5.0f, 1e-4);
        EXPECT_GE(es->piston_table[k], 4.0f - 1e-5f);
        EXPECT_LE(es->piston_table[k], 6.0f + 1e-5f);
        // The second turn repeats the first. Stopping at 360 keeps k + 360 inside the 720 entries.
        if (k < 360) {
            EXPECT_NEAR(es->piston_table[k + 360], es->piston_table[k], 1e-5);
            EXPECT_NEAR(es->rod_angle_table[k + 360], es->rod_angle_table[k], 1e-4);
        }
    }
}

TEST(EngineStateCrank, AdvanceWrapsToZeroAtTheEndOfTheCycle)
{
    // Reaching or passing 720 gives exactly 0, and the excess is dropped: 710 + 12 is 722, which
    // becomes 0. Each cycle therefore starts from the same angle.
    struct { int angle, step, next; } cases[] = {
        { 0, 12, 12 }, { 696, 12, 708 }, { 708, 12, 0 }, { 705, 15, 0 }, { 690, 15, 705 },
        { 710, 12, 0 },   // 0, not 2
    };
    for (auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.angle << " + " << c.step);
        EXPECT_EQ(engine_crank_advance(c.angle, c.step), c.next);
    }
    // 720 / 12 is 60 frames and 720 / 15 is 48. The inner loop checks every angle before the last
    // step, and that last step must land on 0.
    struct { int step, frames; } cycles[] = { { 12, 60 }, { 15, 48 } };
    for (auto &c : cycles) {
        int angle = 0;
        for (int frame = 1; frame < c.frames; frame++) {
            angle = engine_crank_advance(angle, c.step);
            ASSERT_EQ(angle, frame * c.step);
        }
        EXPECT_EQ(engine_crank_advance(angle, c.step), 0);
    }
}

struct ViewportCase {
    int width, height;
    int y, viewport_height;
    double aspect;
};

// Beyond five times as wide as high, the height is taken from the width: 2501 x 9 / 16 = 1406.8,
// cut to 1406, and y is minus half of that, -703. At exactly five times, 2500 x 500, the window's
// own height still holds.
const ViewportCase viewport_cases[] = {
    { 1280, 720, 0, 720, 1280.0 / 720 },
    { 600, 800, 0, 800, 0.75 },               // tall
    { 2500, 500, 0, 500, 5.0 },               // exactly five times as wide
    { 4000, 500, -1125, 2250, 4000.0 / 2250 },  // very wide: 16:9 centred
    { 2501, 500, -703, 1406, 2501.0 / 1406 },
};

TEST(EngineStateViewport, OrdinaryTallAndVeryWideWindows)
{
    for (const ViewportCase &c : viewport_cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EngineViewport v = engine_viewport_for(c.width, c.height);
        EXPECT_EQ(v.y, c.y);
        EXPECT_EQ(v.width, c.width);
        EXPECT_EQ(v.height, c.viewport_height);
        EXPECT_NEAR(v.aspect, c.aspect, 1e-5);
    }
}

class EngineStateGl : public testing::Test {
protected:
    void SetUp() override
    {
        // The GL calls in the tests need the context this window brings. A failed assertion in
        // SetUp keeps the test body from running.
        ASSERT_TRUE(window.open({.width = 64, .height = 64})) << window.failure;
    }
    GlWindow window;
};

TEST_F(EngineStateGl, ReshapeSetsViewportAndProjection)
{
    ModeContext ctx;
    memset(&ctx, 0, sizeof ctx);
    for (const ViewportCase &c : viewport_cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EngineState es_pair[2];
        memset(es_pair, 0, sizeof es_pair);
        EngineState *saved = engine_states;
        // engine_reshape finds its state through the global array, so a zeroed local one stands in
        // for the call. The saved pointer goes back before es_pair leaves scope. Screen number 0
        // in the zeroed context selects the first entry.
        engine_states = es_pair;
        engine_reshape(&ctx, c.width, c.height);
        engine_states = saved;

        GLint vp[4];
        glGetIntegerv(GL_VIEWPORT, vp);
        EXPECT_EQ(vp[0], 0);
        EXPECT_EQ(vp[1], c.y);
        EXPECT_EQ(vp[2], c.width);
        EXPECT_EQ(vp[3], c.viewport_height);
        EXPECT_EQ(es_pair[0].viewport_width, c.width);
        EXPECT_EQ(es_pair[0].viewport_height, c.viewport_height);

        GLdouble m[16];
        glGetDoublev(GL_PROJECTION_MATRIX, m);
        // In a perspective matrix m[5] is the cotangent of half the vertical angle, here cot 20 =
        // 2.747, and m[0] is m[5] divided by the aspect. Their ratio therefore gives the aspect
        // back, 0.75 for the 600 x 800 window.
        EXPECT_NEAR(m[5], 1 / std::tan(20 * M_PI / 180), 1e-5);   // 40 degrees high
        EXPECT_NEAR(m[5] / m[0], c.aspect, 1e-4);
        GLint mode;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        // Reshaping has to switch to the projection matrix and back, or later model transforms
        // would multiply into the projection.
        EXPECT_EQ(mode, GL_MODELVIEW);
    }
}

TEST_F(EngineStateGl, ReshapeWithoutStatesLeavesTheContextAlone)
{
    // Values that a reshape to 1280 x 720 would not produce, so any change to viewport, projection
    // or matrix mode shows up below.
    glViewport(3, 4, 50, 60);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_TEXTURE);
    ModeContext ctx;
    memset(&ctx, 0, sizeof ctx);
    EngineState *saved = engine_states;
    engine_states = nullptr;
    engine_reshape(&ctx, 1280, 720);
    engine_states = saved;

    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[0], 3);
    EXPECT_EQ(vp[1], 4);
    EXPECT_EQ(vp[2], 50);
    EXPECT_EQ(vp[3], 60);
    GLdouble m[16];
    glGetDoublev(GL_PROJECTION_MATRIX, m);
    EXPECT_EQ(m[0], 1.0);
    GLint mode;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_TEXTURE);
    glMatrixMode(GL_MODELVIEW);
}

// Pins lie 1 from the crank axis, farther than journals and nearer than
// the counterweights: the mean of those vertices per throw shows where the
// pin points.
struct Pin {
    // Holds sums while vertices are being collected and the mean once pins_of has divided by n.
    double y = 0, z = 0;
    int n = 0;
};

std::vector<Pin> pins_of(const TestFeedback &fb, int cylinders, float pitch)
{
    std::vector<Pin> pins(static_cast<size_t>(cylinders));
    for (const TestPoint &p : fb.vertices) {
        double r = std::hypot(p.y, p.z);
        // Keeps vertices within 0.31 of distance 1 from the axis, which lies along x.
        if (r < 0.69 || r > 1.31)
            continue;
        // Throw i covers x from i x pitch to i x pitch + 1.5, with 0.01 to spare on both sides. At
        // the smallest pitch, 1.65, one range ends at 1.51 and the next starts at 1.64, so no
        // vertex counts for two throws.
        for (int i = 0; i < cylinders; i++)
            if (p.x >= i * pitch - 0.01 && p.x <= i * pitch + 1.51) {
                pins[size_t(i)].y += p.y;
                pins[size_t(i)].z += p.z;
                pins[size_t(i)].n++;
            }
    }
    // A throw without vertices keeps n at 0 and is not divided; the caller asserts on n before it
    // uses the mean.
    for (Pin &pin : pins)
        if (pin.n) {
            pin.y /= pin.n;
            pin.z /= pin.n;
        }
    return pins;
}

struct CrankCase {
    const char *name;
    int index;
    float pitch;
    // With n cylinders there are n throws and n - 1 rods between them. For the BMW that is 168 +
    // 126 + 3 x 126 + 126 + 4 x 190 + 12 = 1570.
    int crank_faces;
    // The largest x of the shaft. It grows by one pitch for each cylinder after the first: 1.3 + 3
    // x 3.3 + 0.9 = 12.1 for the BMW.
    float rear_end;
};

// In a 1280 x 720 viewport: ring 168, each solid rod 126, each throw
// 126 + 2 x 32, the two bars 12.
const CrankCase crank_cases[] = {
    { "BMW M3", 1, 3.3f, 168 + 126 + 3 * 126 + 126 + 4 * 190 + 12, 1.3f + 3 * 3.3f + 0.9f },
    { "Corvette Z06", 7, 1.65f, 168 + 126 + 7 * 126 + 126 + 8 * 190 + 12, 1.3f + 7 * 1.65f + 0.9f },
    { "Honda Insight", 0, 3.3f, 168 + 126 + 2 * 126 + 126 + 3 * 190 + 12, 1.3f + 2 * 3.3f + 0.9f },
};

TEST_F(EngineStateGl, CrankshaftListFollowsTheCatalogue)
{
    for (const CrankCase &c : crank_cases) {
        SCOPED_TRACE(c.name);
        StatePtr es(test_engine_state(1280, 720));
        // The index is set directly, so this test does not depend on looking an engine up by name.
        es->engine_index = c.index;
        const EngineType &et = engine_types[c.index];
        int faces = engine_crank_list_build(es.get());
        EXPECT_EQ(faces, c.crank_faces);
        EXPECT_EQ(es->crank_list_faces, c.crank_faces);
        EXPECT_FLOAT_EQ(es->pitch, c.pitch);
        ASSERT_TRUE(glIsList(es->crank_list));

        // Replaying the list in feedback returns its vertices, so the shape can be measured
        // without reading pixels.
        TestFeedback fb = test_gl_feedback([&] { glCallList(es->crank_list); });
        float min_x = 1e9f, max_x = -1e9f;
        for (const TestPoint &p : fb.vertices) {
            min_x = std::min(min_x, p.x);
            max_x = std::max(max_x, p.x);
        }
        EXPECT_NEAR(min_x, -2.5f, 1e-3);      // the flywheel
        EXPECT_NEAR(max_x, c.rear_end, 1e-3);  // the rear shaft

        // At crank angle 0 the pin of cylinder i points at
        // firing_angle[i] (+ the bank angle for odd cylinders).
        std::vector<Pin> pins = pins_of(fb, et.cylinders, es->pitch);
        for (int i = 0; i < et.cylinders; i++) {
            SCOPED_TRACE(i);
            // Angle 0 points along +y and 90 degrees along +z, hence the cosine for y and the sine
            // for z. Odd cylinders sit in the other bank, so the angle between the banks is added
            // to theirs.
            double a = (et.firing_angle[i] + (i % 2 ? et.included_angle : 0)) * M_PI / 180;
            ASSERT_GT(pins[size_t(i)].n, 0);
            EXPECT_NEAR(pins[size_t(i)].y, std::cos(a), 0.05);
            EXPECT_NEAR(pins[size_t(i)].z, std::sin(a), 0.05);
        }
        glDeleteLists(es->crank_list, 1);
    }
}

TEST_F(EngineStateGl, PistonListStandsUpright)
{
    StatePtr es(test_engine_state(1280, 720));
    int faces = engine_piston_list_build(es.get());
    // The cup's 168 faces and two further parts of 42 each make 252.
    EXPECT_EQ(faces, 168 + 42 + 42);
    EXPECT_EQ(es->piston_list_faces, faces);
    // The crown, the cup's disc, lies just beyond the walls' upper end.
    TestFeedback fb = test_gl_feedback([&] { glCallList(es->piston_list); });
    float min_y = 1e9f, max_y = -1e9f, max_r = 0;
    for (const TestPoint &p : fb.vertices) {
        min_y = std::min(min_y, p.y);
        max_y = std::max(max_y, p.y);
        max_r = std::max(max_r, std::hypot(p.x, p.z));
    }
    EXPECT_NEAR(min_y, 0.0f, 1e-3);
    EXPECT_NEAR(max_y, 2.01f, 1e-3);
    EXPECT_NEAR(max_r, 1.05f, 1e-3);   // the rings
    // The largest radius alone does not tell where along the piston the rings sit. This looks for
    // a vertex on the outer rim, beyond 1.04, at the upper ring's top edge.
    bool ring_height = false;
    for (const TestPoint &p : fb.vertices)
        if (std::hypot(p.x, p.z) > 1.04f && std::fabs(p.y - 1.9f) < 1e-3f)
            ring_height = true;   // the upper ring spans 1.8 to 1.9
    EXPECT_TRUE(ring_height);
    glDeleteLists(es->piston_list, 1);
}

TEST(EngineStateFree, SlotNeverSetUpReleasesNothing)
{
    ModeContext ctx;
    memset(&ctx, 0, sizeof ctx);
    EngineState *saved = engine_states;
    engine_states = nullptr;
    engine_free(&ctx);   // no state array at all
    EngineState pair[2];
    memset(pair, 0, sizeof pair);
    // A recognisable list name in a slot that has no GL context. It must survive engine_free,
    // which shows that the early return was taken.
    pair[1].crank_list = 7;
    engine_states = pair;
    ctx.screen_number = 1;
    engine_free(&ctx);   // no GL set-up: no make-current, nothing deleted
    EXPECT_EQ(pair[1].crank_list, 7u);
    // The array lives on this test's stack, so the global must not keep pointing at it.
    engine_states = saved;
}

// Counts the display lists among names 1 to upto in the current context. Comparing two counts
// reveals lists that were left behind, even when their names are no longer known.
int live_lists(GLuint upto)
{
    int n = 0;
    for (GLuint name = 1; name <= upto; name++)
        n += glIsList(name) ? 1 : 0;
    return n;
}

TEST(EngineStateInit, ReinitialisationReleasesThePreviousOne)
{
    ModeContext &ctx = *test_engine_context(320, 240);
    test_engine_settings("BMW M3");
    zorlmode_draw(ctx.display, ctx.window, &ctx);   // first frame initialises
    EngineState *es = test_engine_slot(&ctx);
    ASSERT_NE(es->gl_context_slot, nullptr);
    EXPECT_EQ(es->engine_index, 1);
    int lists = live_lists(1000);
    EXPECT_GE(lists, 2);
    GLuint crank = es->crank_list, piston = es->piston_list;
    EXPECT_TRUE(glIsList(crank));
    EXPECT_TRUE(glIsList(piston));
    for (int i = 0; i < 5; i++)
        zorlmode_draw(ctx.display, ctx.window, &ctx);
    EXPECT_EQ(es->tables_filled, 720);
    // The first draw and the five after it each advance the crank by 12 degrees, giving 72: the
    // frame that initialises counts as well.
    EXPECT_EQ(es->crank_angle, 6 * 12);

    struct { const char *name; int index; } next[] = {
        { "Corvette Z06", 7 }, { "Honda Insight", 0 }, { "VW Beetle", 2 }, { "BMW M3", 1 },
    };
    for (auto &n : next) {
        SCOPED_TRACE(n.name);
        test_engine_settings(n.name);
        engine_init(&ctx);   // as the advance key does
        // The slot is looked up again after each initialisation, so the checks do not lean on the
        // earlier pointer.
        es = test_engine_slot(&ctx);
        EXPECT_EQ(es->engine_index, n.index);
        // Initialisation resets the count and leaves the tables unfilled; the draw at the end of
        // the round brings it back to 720.
        EXPECT_EQ(es->tables_filled, 0);
        EXPECT_EQ(es->crank_angle, 0);
        EXPECT_EQ(es->last_fired, 0);
        EXPECT_EQ(es->flash_frame, 0);
        // Each engine holds the same number of lists, so an unchanged total means the new ones
        // replaced the old. A set left behind would raise it in every round.
        EXPECT_EQ(live_lists(1000), lists);   // the old lists are gone
        EXPECT_TRUE(glIsList(es->crank_list));
        EXPECT_TRUE(glIsList(es->piston_list));
        zorlmode_draw(ctx.display, ctx.window, &ctx);
        EXPECT_EQ(es->tables_filled, 720);
    }

    zorlmode_free(ctx.display, ctx.window, &ctx);
    // With its one screen freed, the whole state array must be gone too, not just the slot.
    EXPECT_EQ(engine_states, nullptr);
}

TEST(EngineStateInit, ResizeLandsInItsOwnScreensContext)
{
    ModeContext &first = *test_engine_context(320, 240);
    ModeContext &second = *test_engine_context(400, 300);
    ASSERT_EQ(second.screen_number, 1);
    test_engine_settings("BMW M3");
    zorlmode_draw(first.display, first.window, &first);
    // Drawing the second screen last leaves its context current. The reshape of the first must
    // then switch contexts itself, or its viewport would land in the second.
    zorlmode_draw(second.display, second.window, &second);   // second context current
    EngineState *es0 = test_engine_slot(&first);
    EngineState *es1 = test_engine_slot(&second);
    // The test means nothing if both screens share a context, so it stops here if they do.
    ASSERT_NE(*es0->gl_context_slot, *es1->gl_context_slot);

    first.window_attributes.width = 640;
    first.window_attributes.height = 480;
    engine_reshape(&first, 640, 480);

    GLint vp[4];
    // The viewport belongs to a context, so each one is made current before it is queried. The
    // second must still have its 400 x 300, and the first must have taken 640 x 480.
    glXMakeCurrent(second.display, second.window, *es1->gl_context_slot);
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], 400);
    EXPECT_EQ(vp[3], 300);
    glXMakeCurrent(first.display, first.window, *es0->gl_context_slot);
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], 640);
    EXPECT_EQ(vp[3], 480);
    EXPECT_EQ(es0->viewport_width, 640);
    EXPECT_EQ(es1->viewport_width, 400);

    zorlmode_free(first.display, first.window, &first);
    zorlmode_free(second.display, second.window, &second);
}

}  // namespace
