// Solid shapes: segment counts, the faces each shape reports against what
// the GL is actually given, and where the shapes lie.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <memory>
#include <vector>

#include "engine/shapes.h"
#include "engine/state.h"
#include "support/engine_state_egl.h"

namespace {

struct SegmentCase {
    int width, height;
    float radius;
    int segments, step;
};

const SegmentCase segment_cases[] = {
    { 1280, 720, 3.0f, 40, 9 },       // 6 x 3 = 18, raised to 40
    { 720, 1280, 3.0f, 40, 9 },       // the larger side counts
    { 2799, 100, 3.0f, 40, 9 },       // 13 x 3 = 39
    { 2800, 100, 3.0f, 42, 8 },       // 14 x 3 = 42
    { 8200, 100, 3.0f, 124, 2 },      // 41 x 3 = 123, made even
    { 1280, 720, -0.15f, 40, 9 },     // a shrinking flash
    { 24000, 24000, 3.0f, 360, 1 },   // 120 x 3
    { 24200, 24200, 3.0f, 360, 1 },   // 121 x 3 = 363, capped
    { 1000000, 10, 3.0f, 360, 1 },    // capped, the step stays 1 degree
};

TEST(EngineShapesSegments, FromViewportAndRadius)
{
    for (const SegmentCase &c : segment_cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " r " << c.radius);
        EXPECT_EQ(tube_segment_count(c.width, c.height, c.radius), c.segments);
        EXPECT_EQ(tube_angle_step(c.width, c.height, c.radius), c.step);
    }
}

struct FreeState {
    void operator()(EngineState *es) const { free(es); }
};
using StatePtr = std::unique_ptr<EngineState, FreeState>;

class EngineShapes : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(window.open({.width = 64, .height = 64})) << window.failure;
    }
    GlWindow window;
};

struct TubeCase {
    const char *what;
    int viewport, end_style, start, end;
    float length, outer, inner;
    int quads, triangles;
};

// Whole tubes in a 1280 x 720 viewport visit 0, 9, ..., 360, 369: 42 angles.
const TubeCase tube_cases[] = {
    { "solid rod, style 3", 1280, 3, 0, 360, 2.0f, 0.3f, 0.3f, 42, 84 },
    { "style 3 is solid whatever the radii", 1280, 3, 0, 360, 2.0f, 1.0f, 0.5f, 42, 84 },
    { "solid, style 1: discs at both ends", 1280, 1, 0, 360, 0.5f, 0.4f, 0.4f, 42, 84 },
    { "inner larger than outer is solid", 1280, 2, 0, 360, 0.5f, 0.3f, 0.4f, 42, 84 },
    { "solid band, style 0: walls only", 1280, 0, 0, 360, 0.1f, 1.05f, 1.05f, 42, 0 },
    { "negative length: no discs", 1280, 3, 0, 360, -0.15f, 0.7f, 0.7f, 42, 0 },
    { "hollow ring, style 0: two rings", 1280, 0, 0, 360, 1.0f, 3.0f, 2.5f, 168, 0 },
    { "hollow cup, style 2: near ring, far disc", 1280, 2, 0, 360, 2.0f, 1.0f, 0.7f, 126, 42 },
    { "hollow plug, style 1: far ring, near disc", 1280, 1, 0, 360, 0.5f, 0.4f, 0.3f, 126, 42 },
    // 60, 69, ..., 123: 8 angles, start and closing faces.
    { "solid sector with discs", 1280, 1, 60, 120, 0.2f, 2.0f, 2.0f, 10, 16 },
    { "hollow open sector", 1280, 0, 60, 120, 0.2f, 2.0f, 1.0f, 34, 0 },
    // Step 8: 0, 8, ..., 360, 368: 47 angles.
    { "solid rod in a 2800 viewport", 2800, 3, 0, 360, 2.0f, 3.0f, 3.0f, 47, 94 },
    // Step 1: 0 to 361.
    { "solid rod in a huge viewport", 1000000, 0, 0, 360, 1.0f, 3.0f, 3.0f, 362, 0 },
};

// As strips and fans (the default) and as separate faces (the form of the
// crankshaft and piston lists).
TEST_F(EngineShapes, TubeFacesMatchWhatIsDrawn)
{
    for (int separate : { 0, 1 })
        for (const TubeCase &c : tube_cases) {
            SCOPED_TRACE(testing::Message() << c.what << (separate ? ", separate faces" : ""));
            StatePtr es(test_engine_state(c.viewport, 720));
            es->tube_separate_faces = separate;
            int returned = 0;
            TestFeedback fb = test_gl_feedback([&] {
                returned = draw_tube(es.get(), c.end_style, c.start, c.end, 1.0f, 0.5f, 0.25f,
                                     c.length, c.outer, c.inner);
            });
            EXPECT_EQ(returned, c.quads + c.triangles);
            EXPECT_EQ(fb.polygons, 2 * c.quads + c.triangles);
            EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        }
}

TEST_F(EngineShapes, CrankWebIsPlateAndCounterweight)
{
    StatePtr es(test_engine_state(1280, 720));
    int returned = 0;
    TestFeedback fb = test_gl_feedback([&] { returned = draw_crank_web(es.get(), 2.0f); });
    EXPECT_EQ(returned, 32);
    EXPECT_EQ(fb.polygons, 2 * (6 + 10) + 16);

    // The counterweight reaches about 1.5 above the axis, away from the pin below it;
    // the plate reaches down to 1.4 below.
    float min_y = 1e9f, max_y = -1e9f, min_x = 1e9f, max_x = -1e9f;
    for (const TestPoint &p : fb.vertices) {
        min_y = std::min(min_y, p.y);
        max_y = std::max(max_y, p.y);
        min_x = std::min(min_x, p.x);
        max_x = std::max(max_x, p.x);
    }
    EXPECT_NEAR(min_y, -1.4f, 1e-3);
    // 87 and 96 degrees are the visited angles nearest the top.
    EXPECT_NEAR(max_y, 2 * std::sin(87 / 57.29578) - 0.5, 1e-3);
    EXPECT_NEAR(min_x, 2.0f, 1e-3);
    EXPECT_NEAR(max_x, 2.2f, 1e-3);
}

TEST_F(EngineShapes, BoxDepthGrowsTowardMinusZ)
{
    TestFeedback fb = test_gl_feedback([] { draw_box(0, 0, 1, 1, 1, 2); });
    EXPECT_EQ(fb.polygons, 12);
    float min_z = 1e9f, max_z = -1e9f;
    for (const TestPoint &p : fb.vertices) {
        EXPECT_GE(p.x, -1e-3f);
        EXPECT_LE(p.x, 1 + 1e-3f);
        EXPECT_GE(p.y, -1e-3f);
        EXPECT_LE(p.y, 1 + 1e-3f);
        min_z = std::min(min_z, p.z);
        max_z = std::max(max_z, p.z);
    }
    EXPECT_NEAR(max_z, 1.0f, 1e-3);
    EXPECT_NEAR(min_z, -1.0f, 1e-3);
}

TEST_F(EngineShapes, TubeLiesAlongXAroundItsAxis)
{
    struct Case {
        const char *what;
        int end_style;
        float outer, inner, far_x;
    } cases[] = {
        { "solid rod", 3, 0.5f, 0.5f, 4.0f },
        { "cup closed just beyond its far end", 2, 1.0f, 0.7f, 4.01f },
        { "hollow ring", 0, 1.0f, 0.7f, 4.0f },
    };
    StatePtr es(test_engine_state(1280, 720));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestFeedback fb = test_gl_feedback(
            [&] { draw_tube(es.get(), c.end_style, 0, 360, 1.0f, 2.0f, -1.0f, 3.0f, c.outer, c.inner); });
        float min_x = 1e9f, max_x = -1e9f, max_r = 0;
        for (const TestPoint &p : fb.vertices) {
            min_x = std::min(min_x, p.x);
            max_x = std::max(max_x, p.x);
            float r = std::hypot(p.y - 2.0f, p.z + 1.0f);
            max_r = std::max(max_r, r);
            // Nothing lies between the axis and the inner wall except disc centres.
            if (c.end_style == 0) {
                EXPECT_GE(r, c.inner - 1e-3f);
            }
        }
        EXPECT_NEAR(min_x, 1.0f, 1e-3);
        EXPECT_NEAR(max_x, c.far_x, 1e-3);
        EXPECT_NEAR(max_r, c.outer, 1e-3);
    }
}

TEST_F(EngineShapes, TubeChangesNoTransformation)
{
    StatePtr es(test_engine_state(1280, 720));
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(1, 2, 3);
    GLfloat before[16], after[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, before);
    GLint depth_before = 0, depth_after = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth_before);
    draw_tube(es.get(), 2, 0, 360, 0, 0, 0, 2, 1, 0.7f);
    draw_crank_web(es.get(), 0);
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth_after);
    EXPECT_EQ(depth_before, depth_after);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(before[i], after[i]);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// Directions a shape is seen from: obliquely from the front, from behind
// and below, and nearly along the axis from either end, into the open ends.
struct View {
    float turn_y, turn_x;
};
const View views[] = { { 35, 20 }, { 215, -25 }, { 80, 10 }, { -100, -15 } };

// Draws what `draw` issues, lit, in a 200 x 200 window seen from `view`,
// with back faces culled or not; the pixels.
template <typename Draw>
std::vector<unsigned> shape_picture(EngineState *es, const View &view, int cull, Draw draw)
{
    const int size = 200;
    glViewport(0, 0, size, size);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-2.5, 2.5, -2.5, 2.5, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(view.turn_y, 0, 1, 0);
    glRotatef(view.turn_x, 1, 0, 0);
    glTranslatef(-1.2f, -0.5f, -0.25f);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_NORMALIZE);
    const GLfloat light[4] = { 3, 4, 6, 1 };
    glLightfv(GL_LIGHT0, GL_POSITION, light);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (cull)
        glEnable(GL_CULL_FACE);
    es->cull_back_faces = cull;
    draw();
    es->cull_back_faces = 0;
    EXPECT_EQ(glIsEnabled(GL_CULL_FACE), cull ? GL_TRUE : GL_FALSE) << "the shape left culling changed";
    glDisable(GL_CULL_FACE);
    std::vector<unsigned> p = test_gl_read(size, size);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    return p;
}

// What a tube looks like, lit, seen obliquely so that walls, rings and
// discs all show: the pixels of a 200 x 200 window.
std::vector<unsigned> tube_picture(EngineState *es, int separate, const TubeCase &c)
{
    const int size = 200;
    glViewport(0, 0, size, size);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-2.5, 2.5, -2.5, 2.5, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(35, 0, 1, 0);
    glRotatef(20, 1, 0, 0);
    glTranslatef(-1.2f, -0.5f, -0.25f);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_NORMALIZE);
    const GLfloat light[4] = { 3, 4, 6, 1 };
    glLightfv(GL_LIGHT0, GL_POSITION, light);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    es->tube_separate_faces = separate;
    draw_tube(es, c.end_style, c.start, c.end, 1.0f, 0.5f, 0.25f, c.length, c.outer, c.inner);
    std::vector<unsigned> p = test_gl_read(size, size);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    return p;
}

// The strips give the GL the same faces in another order, which its
// rounding may show in the last bit of a colour; nothing more may change.
TEST_F(EngineShapes, TubeLooksTheSameAsStripsAndAsSeparateFaces)
{
    window.close();
    ASSERT_TRUE(window.open({.width = 200, .height = 200})) << window.failure;
    for (const TubeCase &c : tube_cases) {
        SCOPED_TRACE(c.what);
        StatePtr es(test_engine_state(c.viewport, 720));
        std::vector<unsigned> separate = tube_picture(es.get(), 1, c);
        std::vector<unsigned> strips = tube_picture(es.get(), 0, c);
        int shown = 0, covered_differently = 0, worst = 0;
        for (size_t i = 0; i < separate.size(); i++) {
            shown += separate[i] != 0;
            covered_differently += (separate[i] != 0) != (strips[i] != 0);
            for (int shift = 0; shift < 24; shift += 8)
                worst = std::max(worst, std::abs(int(separate[i] >> shift & 255) -
                                                 int(strips[i] >> shift & 255)));
        }
        EXPECT_GT(shown, 500);
        EXPECT_EQ(covered_differently, 0);
        EXPECT_LE(worst, 2);
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    }
}

// Every face is wound counter-clockwise seen from outside, and what can be
// seen from both sides goes out with culling off: culling back faces takes
// away nothing that shows, from any side. Only where a back face met a front
// one on the outline, in a tie of depths, may a pixel change.
TEST_F(EngineShapes, CullingBackFacesHidesNothingThatShows)
{
    window.close();
    ASSERT_TRUE(window.open({.width = 200, .height = 200})) << window.failure;
    struct Shape {
        std::string what;
        std::function<void(EngineState *)> draw;
    };
    std::vector<Shape> shapes;
    for (const TubeCase &c : tube_cases)
        shapes.push_back({ c.what, [c](EngineState *es) {
                              draw_tube(es, c.end_style, c.start, c.end, 1.0f, 0.5f, 0.25f,
                                        c.length, c.outer, c.inner);
                          } });
    shapes.push_back({ "box", [](EngineState *) { draw_box(0.2f, -0.6f, 1.0f, 2.0f, 2.2f, 1.5f); } });
    shapes.push_back({ "crank web", [](EngineState *es) { draw_crank_web(es, 0.5f); } });

    for (int separate : { 0, 1 })
        for (const Shape &shape : shapes)
            for (const View &view : views) {
                SCOPED_TRACE(testing::Message() << shape.what << (separate ? ", separate faces" : "")
                                                << ", seen from " << view.turn_y << ", " << view.turn_x);
                StatePtr es(test_engine_state(shape.what.find("huge") != std::string::npos ? 1000000 : 1280, 720));
                es->tube_separate_faces = separate;
                auto draw = [&] { shape.draw(es.get()); };
                std::vector<unsigned> both = shape_picture(es.get(), view, 0, draw);
                std::vector<unsigned> culled = shape_picture(es.get(), view, 1, draw);
                int shown = 0, lost = 0, changed = 0;
                for (size_t i = 0; i < both.size(); i++) {
                    shown += both[i] != 0;
                    lost += both[i] != 0 && culled[i] == 0;
                    changed += both[i] != culled[i];
                }
                EXPECT_GT(shown, 50);
                EXPECT_LE(lost, shown / 200) << "pixels that showed a face show nothing";
                EXPECT_LE(changed, shown / 50) << "of " << shown << " pixels shown";
                EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
            }
}

}  // namespace

