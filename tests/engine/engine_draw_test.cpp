// Frame drawing through the adapter's dispatch on real windows: the flash
// sequence, the polygon count of a frame, and what the picture shows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/catalogue.h"
#include "engine/draw.h"
#include "engine/input.h"
#include "engine/motion.h"
#include "engine/shapes.h"
#include "engine/state.h"
#include "support/engine_draw_picture.h"
#include "support/engine_state_egl.h"
#include "support/xclient.h"

namespace {

// Frames of one engine shown in its own window; freed with the window.
class Shown {
public:
    Shown(const char *engine, int width = 1280, int height = 720)
    {
        ctx = test_engine_context(width, height);
        test_engine_settings(engine);
    }
    ~Shown() { zorlmode_free(ctx->display, ctx->window, ctx); }
    void frame() { zorlmode_draw(ctx->display, ctx->window, ctx); }
    EngineState *es() const { return test_engine_slot(ctx); }
    Pixels grab() const
    {
        Pixels p;
        grab_window(ctx->display, ctx->window, &p);
        return p;
    }
    ModeContext *ctx;
};

struct FlashCase {
    const char *engine;
    std::vector<double> sizes;   // flash_size after each frame; NAN: no flash
    int next_firing_frame, next_cylinder;
};

const double no = NAN;
const FlashCase flash_cases[] = {
    // Four cylinders: 0.05 and 0.09 on the firing frame, grows to 0.33,
    // fades back to 0.05, one frame without, then the next one fires.
    { "BMW M3",
      { 0.09, 0.13, 0.17, 0.21, 0.25, 0.29, 0.33, 0.29, 0.25, 0.21, 0.17, 0.13, 0.09, 0.05, no, 0.09 },
      15, 2 },
    // Three cylinders: the fade runs past zero and is drawn as it is.
    { "Honda Insight",
      { 0.09, 0.13, 0.17, 0.21, 0.25, 0.29, 0.33, 0.29, 0.25, 0.21, 0.17, 0.13, 0.09, 0.05,
        0.01, -0.03, -0.07, -0.11, -0.15, no, 0.09 },
      20, 2 },
    // Eight cylinders turning 15 degrees a frame: 6 frames between firings.
    { "Corvette Z06", { 0.09, 0.13, 0.17, 0.21, 0.25, no, 0.09 }, 6, 7 },
};

TEST(EngineDrawFlash, GrowsFadesAndEndsBeforeTheNextFiring)
{
    for (const FlashCase &c : flash_cases) {
        SCOPED_TRACE(c.engine);
        Shown shown(c.engine);
        for (size_t f = 0; f < c.sizes.size(); f++) {
            SCOPED_TRACE(testing::Message() << "frame " << f);
            shown.frame();
            EngineState *es = shown.es();
            if (std::isnan(c.sizes[f])) {
                EXPECT_EQ(es->flash_frame, 0);
                EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
            } else {
                EXPECT_NEAR(es->flash_size, c.sizes[f], 1e-4);
                EXPECT_NEAR(es->flash_radius, std::min(3 * c.sizes[f], 0.7), 1e-4);
                EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
                EXPECT_EQ(es->flash_color[2], 0.0f);
                EXPECT_FLOAT_EQ(es->flash_color[3], 0.9f);
            }
        }
        EXPECT_EQ(shown.es()->last_fired, c.next_cylinder);
        EXPECT_EQ(shown.es()->flash_frame, 2);
        EXPECT_EQ((int)c.sizes.size() - 1, c.next_firing_frame);
    }
}

TEST(EngineDrawFlash, ColourPeaksAndGoesNegativeOnALongFade)
{
    Shown shown("Honda Insight");
    for (int f = 0; f <= 6; f++)
        shown.frame();
    EXPECT_NEAR(shown.es()->flash_color[0], 1.4, 1e-4);
    EXPECT_NEAR(shown.es()->flash_color[1], 0.7, 1e-4);
    for (int f = 7; f <= 18; f++)
        shown.frame();
    // Twelve fading steps from the peak.
    EXPECT_NEAR(shown.es()->flash_color[0], -1.0, 1e-4);
    EXPECT_NEAR(shown.es()->flash_color[1], -0.5, 1e-4);
    EXPECT_NEAR(shown.es()->flash_light_position[0], 8.15, 1e-4);
}

TEST(EngineDrawFlash, FiringOrderFollowsTheOffsets)
{
    struct Case {
        const char *engine;
        std::vector<int> order;   // cylinders from 0, in firing order
    } cases[] = {
        { "BMW M3", { 0, 2, 3, 1 } },
        { "Audi Quattro", { 0, 1, 3, 4, 2 } },
        { "Dodge Viper", { 0, 9, 8, 3, 2, 5, 4, 7, 6, 1 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.engine);
        Shown shown(c.engine);
        std::vector<int> fired;
        int last = -1;
        for (int f = 0; f < 60; f++) {
            shown.frame();
            if (shown.es()->flash_frame == 2 && shown.es()->last_fired != last) {
                last = shown.es()->last_fired;
                fired.push_back(last);
            }
        }
        EXPECT_EQ(fired, c.order);
    }
}

struct CountCase {
    const char *engine;
    int frame;
    unsigned polygons;
};

// In a 1280 x 720 window every tube has 42 segments: a solid rod 126 faces,
// a hollow tube 168; a cylinder costs its piston 252, plug 168, electrode
// and terminal 126 each and its rod 126: 798. A flash is 126 faces (42 when
// its length has gone negative).
const CountCase count_cases[] = {
    { "BMW M3", 0, 1570 + 4 * 798 + 30 + 3 * 6 + 2 * 126 },
    { "BMW M3", 1, 1570 + 4 * 798 + 30 + 3 * 6 + 126 },
    { "BMW M3", 14, 1570 + 4 * 798 + 30 + 3 * 6 },
    { "Honda Insight", 0, 1254 + 3 * 798 + 30 + 2 * 6 + 2 * 126 },
    { "Honda Insight", 15, 1254 + 3 * 798 + 30 + 2 * 6 + 42 },
    { "Honda Insight", 19, 1254 + 3 * 798 + 30 + 2 * 6 },
    { "VW Beetle", 0, 1570 + 4 * 798 + 2 * 30 + 4 * 6 + 2 * 126 },
    { "Corvette Z06", 0, 2834 + 8 * 798 + 2 * 30 + 8 * 6 + 2 * 126 },
};

TEST(EngineDrawCount, PolygonsOfAFrame)
{
    for (const CountCase &c : count_cases) {
        SCOPED_TRACE(testing::Message() << c.engine << " frame " << c.frame);
        Shown shown(c.engine);
        for (int f = 0; f <= c.frame; f++)
            shown.frame();
        EXPECT_EQ(shown.ctx->polygon_count, c.polygons);
        EXPECT_EQ(shown.es()->crank_angle, (c.frame + 1) * engine_types[shown.es()->engine_index].crank_step % 720);
    }
}

// Angles a whole tube visits at a step: 0 up to the first one past 360.
int visited_angles(int step)
{
    int n = 0;
    for (int a = 0;; a += step) {
        n++;
        if (a > 360)
            break;
    }
    return n;
}

TEST(EngineDrawCount, PlugsFollowTheViewportThroughAResize)
{
    // In a viewport 24,000 wide a plug body (radius 0.4) gets 48 segments, a
    // step of 7 degrees; the electrodes, terminals, rods and flashes keep
    // 40, and the crankshaft and pistons keep what they were built with.
    Shown shown("BMW M3");
    shown.frame();
    const unsigned first = shown.ctx->polygon_count;
    EXPECT_EQ(first, 1570u + 4 * 798 + 30 + 3 * 6 + 2 * 126);

    Shown wide("BMW M3");
    wide.frame();   // initialised at 1280 x 720
    engine_reshape(wide.ctx, 24000, 720);
    ASSERT_EQ(wide.es()->viewport_width, 24000);
    ASSERT_EQ(tube_angle_step(24000, wide.es()->viewport_height, 0.4f), 7);
    for (int f = 1; f < 720 / 12; f++)
        wide.frame();
    wide.frame();   // cylinder 0 fires again, as on the first frame
    // A plug body is three bands and a disc, one face each per visited angle.
    EXPECT_EQ(wide.ctx->polygon_count, first + 4u * 4 * (visited_angles(7) - visited_angles(9)));

    engine_reshape(wide.ctx, 1280, 720);
    for (int f = 1; f < 720 / 12; f++)
        wide.frame();
    wide.frame();
    EXPECT_EQ(wide.ctx->polygon_count, first);
}

struct EngineCase {
    const char *engine;
    int index;
    unsigned first_frame_polygons;
    const char *firing_order;   // cylinders from 1
};

// The first frame of every engine in a 1280 x 720 window: the crankshaft
// list (306 + 316 per cylinder), 798 per cylinder, 30 per bank, 6 per
// separator (one fewer than the cylinders inline, as many in two banks)
// and the two flashes of cylinder 0 firing, 252.
const EngineCase engine_cases[] = {
    { "Honda Insight", 0, 1254 + 2394 + 30 + 12 + 252, "1-3-2" },
    { "BMW M3", 1, 1570 + 3192 + 30 + 18 + 252, "1-3-4-2" },
    { "VW Beetle", 2, 1570 + 3192 + 60 + 24 + 252, "1-4-2-3" },
    { "Audi Quattro", 3, 1886 + 3990 + 30 + 24 + 252, "1-2-4-5-3" },
    { "BMW M5", 4, 2202 + 4788 + 30 + 30 + 252, "1-5-3-6-2-4" },
    { "Subaru XT", 5, 2202 + 4788 + 60 + 36 + 252, "1-6-3-2-5-4" },
    { "Porsche 911", 6, 2202 + 4788 + 60 + 36 + 252, "1-4-5-2-3-6" },
    { "Corvette Z06", 7, 2834 + 6384 + 60 + 48 + 252, "1-8-7-2-6-5-4-3" },
    { "Dodge Viper", 8, 3466 + 7980 + 60 + 60 + 252, "1-10-9-4-3-6-5-8-7-2" },
    { "Jaguar XKE", 9, 4098 + 9576 + 60 + 72 + 252, "1-12-9-4-5-8-11-2-3-10-7-6" },
};

TEST(EngineDrawEvery, EngineRunsAWholeCycleInItsFiringOrder)
{
    for (const EngineCase &c : engine_cases) {
        SCOPED_TRACE(c.engine);
        Shown shown(c.engine);
        shown.frame();
        EngineState *es = shown.es();
        ASSERT_EQ(es->engine_index, c.index);
        EXPECT_EQ(shown.ctx->polygon_count, c.first_frame_polygons);
        ASSERT_NE(es->title, nullptr);
        EXPECT_EQ(std::string(es->title).rfind(std::string(c.engine) + "\n", 0), 0u) << es->title;

        // One four-stroke cycle: every cylinder fires once, in order, and
        // the crank comes back to 0.
        const int step = engine_types[c.index].crank_step;
        std::string order = "1";
        for (int f = 1; f < 720 / step; f++) {
            shown.frame();
            ASSERT_EQ(es->crank_angle, (f + 1) * step % 720);
            if (es->flash_frame == 2)
                order += "-" + std::to_string(es->last_fired + 1);
        }
        EXPECT_EQ(order, c.firing_order);
        EXPECT_EQ(es->crank_angle, 0);
        // The flash of the last cylinder is over by then; the next frame
        // starts cylinder 0 again with the same count as the first.
        shown.frame();
        EXPECT_EQ(es->last_fired, 0);
        EXPECT_EQ(shown.ctx->polygon_count, c.first_frame_polygons);
    }
}

TEST(EngineDrawMotion, WheelMomentumWaitsForButtonOne)
{
    Shown shown("BMW M3");
    spin_setting = 1;   // read by the first frame's initialisation
    shown.frame();
    EngineState *es = shown.es();
    Trackball *tb = es->trackball;
    ASSERT_NE(tb, nullptr);

    XEvent e;
    memset(&e, 0, sizeof e);
    e.type = ButtonPress;
    e.xbutton.button = 4;
    EXPECT_EQ(engine_handle_event(shown.ctx, &e), 1);
    double turned[4];
    memcpy(turned, tb->orientation, sizeof turned);
    EXPECT_LT(turned[3], 1);
    for (int f = 0; f < 3; f++)
        shown.frame();
    // Held: the frames keep the one step's turn.
    EXPECT_EQ(memcmp(turned, tb->orientation, sizeof turned), 0);
    EXPECT_EQ(tb->last_y, 990);
    EXPECT_EQ(tb->momentum_y, -10);

    e.type = ButtonRelease;
    e.xbutton.button = 1;
    EXPECT_EQ(engine_handle_event(shown.ctx, &e), 1);
    const double expected_y[] = { 980, 970.1, 960.3 };
    for (double y : expected_y) {
        shown.frame();
        EXPECT_NEAR(tb->last_y, y, 1e-9);
    }
    EXPECT_NEAR(tb->momentum_y, -9.7, 1e-9);
    EXPECT_LT(tb->orientation[3], turned[3]);   // turned further the same way
    EXPECT_GT(tb->orientation[0], turned[0]);
    spin_setting = 0;
}

// A point at the front of cylinder c's piston body, in the engine frame,
// for the pin height the kinematics give at the frame's crank angle.
struct Model {
    double x, y, z;
};

Model piston_front(const EngineState *es, int c, int crank_angle, double above_pin)
{
    const EngineType &et = engine_types[es->engine_index];
    double pin = es->piston_table[(crank_angle + et.firing_angle[c]) % 360];
    double x = 0.75 + c * es->pitch + 0.3, y = pin + above_pin, z = 0.95;
    if (c % 2 && et.included_angle == 180)
        return Model{ x, -y, z };   // the opposed bank hangs below the shaft
    return Model{ x, y, z };
}

bool at(const Pixels &p, const PictureCamera &cam, Model m, bool (*pass)(Rgb))
{
    return picture_mostly(p, picture_project(cam, m.x, m.y, m.z), pass);
}

std::string seen(const Pixels &p, const PictureCamera &cam, Model m)
{
    return picture_describe(p, picture_project(cam, m.x, m.y, m.z));
}

bool no_flash(Rgb c)
{
    return !is_orange(c);
}

#define EXPECT_SEEN(pixels, cam, model, pass) \
    EXPECT_TRUE(at(pixels, cam, model, pass)) << #pass << " at " << seen(pixels, cam, model)

TEST(EngineDrawPicture, InlineFourAtTopDeadCentre)
{
    Shown shown("BMW M3");
    shown.frame();
    Pixels p = shown.grab();
    PictureCamera cam{ 1280, 720 };
    ASSERT_EQ(p.width, 1280);
    const EngineState *es = shown.es();

    EXPECT_SEEN(p, cam, (Model{ -1.0, 0.0, 0.3 }), is_blue);    // front shaft
    EXPECT_SEEN(p, cam, (Model{ -2.0, 2.0, 0.5 }), is_blue);    // flywheel cross
    EXPECT_SEEN(p, cam, (Model{ 0.1, 0.8, 0.5 }), is_green);    // web of cylinder 0
    // Cylinders 0 and 3 at top dead centre, 1 and 2 at the bottom.
    for (int c : { 0, 3 }) {
        SCOPED_TRACE(c);
        EXPECT_SEEN(p, cam, piston_front(es, c, 0, 0.8), is_grey);
        // Beside the rod, below the piston.
        EXPECT_SEEN(p, cam, (Model{ 0.75 + c * 3.3 + 0.6, 4.6, 0.8 }), is_dark);
    }
    for (int c : { 1, 2 }) {
        SCOPED_TRACE(c);
        EXPECT_SEEN(p, cam, piston_front(es, c, 0, 0.8), is_grey);
        EXPECT_SEEN(p, cam, (Model{ 0.75 + c * 3.3 + 0.3, 7.0, 0.95 }), is_dark);
    }
    EXPECT_SEEN(p, cam, (Model{ 2.4, 8.4, 1.0 }), is_yellowish);          // head
    EXPECT_SEEN(p, cam, (Model{ 2.4, 6.0, 1.0 }), is_yellowish);          // separator
    EXPECT_SEEN(p, cam, (Model{ 0.75, 3.1, 1.0 }), is_yellow_over_blue);  // rail over a rod
    EXPECT_SEEN(p, cam, (Model{ 4.05, 8.75, 0.4 }), is_red);              // a plug
    EXPECT_SEEN(p, cam, (Model{ 4.05, 9.6, 0.15 }), is_grey);             // its terminal
}

TEST(EngineDrawPicture, PistonsMoveAsTheCrankTurns)
{
    Shown shown("BMW M3");
    shown.frame();
    Pixels first = shown.grab();
    PictureCamera cam{ 1280, 720 };
    for (int f = 1; f <= 5; f++)
        shown.frame();
    Pixels sixth = shown.grab();   // drawn at crank angle 60
    EXPECT_NE(first.rgb, sixth.rgb);
    const EngineState *es = shown.es();
    for (int c = 0; c < 4; c++) {
        SCOPED_TRACE(c);
        EXPECT_SEEN(sixth, cam, piston_front(es, c, 60, 0.8), is_grey);
        EXPECT_SEEN(sixth, cam, piston_front(es, c, 60, 2.15), is_dark);
    }
    for (int f = 6; f <= 14; f++)
        shown.frame();
    Pixels at_bottom = shown.grab();   // drawn at crank angle 180: the pairs swapped
    for (int c = 0; c < 4; c++) {
        SCOPED_TRACE(c);
        bool up = c == 1 || c == 2;
        EXPECT_SEEN(at_bottom, cam, (Model{ 0.75 + c * 3.3 + 0.3, 7.0, 0.95 }), up ? is_grey : is_dark);
    }
}

TEST(EngineDrawPicture, FlashAtTheFiringCylinder)
{
    Shown shown("BMW M3");
    for (int f = 0; f <= 6; f++)
        shown.frame();   // cylinder 0's flash at its largest
    Pixels p = shown.grab();
    PictureCamera cam{ 1280, 720 };
    EXPECT_SEEN(p, cam, (Model{ 0.75 + 0.45, 8.15, 0.5 }), is_orange);
    EXPECT_SEEN(p, cam, (Model{ 10.65 + 0.45, 8.15, 0.5 }), no_flash);
    for (int f = 7; f <= 15 + 6; f++)
        shown.frame();   // now cylinder 2's
    p = shown.grab();
    EXPECT_SEEN(p, cam, (Model{ 7.35 + 0.45, 8.15, 0.5 }), is_orange);
    EXPECT_SEEN(p, cam, (Model{ 0.75 + 0.45, 8.15, 0.5 }), no_flash);
}

TEST(EngineDrawPicture, FlatEngineHasABankBelowTheShaft)
{
    Shown shown("VW Beetle");
    shown.frame();
    Pixels p = shown.grab();
    PictureCamera cam{ 1280, 720 };
    const EngineState *es = shown.es();
    for (int c = 0; c < 4; c++) {
        SCOPED_TRACE(c);
        EXPECT_SEEN(p, cam, piston_front(es, c, 0, 0.8), is_grey);
    }
    // Plugs of the lower bank point down.
    EXPECT_SEEN(p, cam, (Model{ 0.75 + 1.65, -8.75, 0.4 }), is_red);
    EXPECT_SEEN(p, cam, (Model{ 0.75, 8.75, 0.4 }), is_red);
}

TEST(EngineDrawPicture, VEngineSecondBankFacesTheViewer)
{
    Shown shown("Corvette Z06");
    shown.frame();
    Pixels p = shown.grab();
    PictureCamera cam{ 1280, 720 };
    // The rings at the top of the second bank's plugs, seen end on, on the
    // side the terminals do not hide.
    for (int c : { 1, 3, 5, 7 }) {
        SCOPED_TRACE(c);
        EXPECT_SEEN(p, cam, (Model{ 0.75 + c * 1.65, 0.35, 9.0 }), is_red);
    }
    for (int c : { 0, 2, 4, 6 }) {
        SCOPED_TRACE(c);
        EXPECT_SEEN(p, cam, (Model{ 0.75 + c * 1.65, 8.75, 0.4 }), is_red);
    }
}

TEST(EngineDrawPicture, TallWindowIsScaledDown)
{
    Shown shown("BMW M3", 600, 800);
    shown.frame();
    Pixels p = shown.grab();
    PictureCamera cam{ 600, 800 };
    const EngineState *es = shown.es();
    EXPECT_SEEN(p, cam, piston_front(es, 3, 0, 0.8), is_grey);
    EXPECT_SEEN(p, cam, (Model{ -1.0, 0.0, 0.3 }), is_blue);
    // Where cylinder 3's piston would be unscaled there is nothing.
    PicturePoint unscaled = picture_project(PictureCamera{ 800, 800 }, 0.75 + 3 * 3.3 + 0.3, 6.8, 0.95);
    unscaled.column -= 100;   // the 800-wide picture's centre is 100 further right
    EXPECT_TRUE(picture_mostly(p, unscaled, is_dark)) << picture_describe(p, unscaled);
}

}  // namespace
