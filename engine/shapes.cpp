// Solid shapes of the engine model. They read the screen's angle tables
// instead of calling the trigonometric functions and report the faces they
// drew so that a frame can count its polygons.
//
// A tube goes out as quad strips and triangle fans, which give the GL the
// same faces from about half the vertices, unless the state asks for
// separate quads and triangles (tube_separate_faces).
#include "engine/shapes.h"

#include <GL/gl.h>

#include "engine/state.h"

void draw_box(float x, float y, float z, float width, float height, float depth)
{
    float x1 = x + width;
    float y1 = y + height;
    float z1 = z - depth;

    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1);
    glVertex3f(x, y, z);
    glVertex3f(x, y1, z);
    glVertex3f(x1, y1, z);
    glVertex3f(x1, y, z);

    glNormal3f(0, 0, -1);
    glVertex3f(x, y, z1);
    glVertex3f(x, y1, z1);
    glVertex3f(x1, y1, z1);
    glVertex3f(x1, y, z1);

    glNormal3f(0, 1, 0);
    glVertex3f(x, y1, z);
    glVertex3f(x, y1, z1);
    glVertex3f(x1, y1, z1);
    glVertex3f(x1, y1, z);

    glNormal3f(0, -1, 0);
    glVertex3f(x, y, z);
    glVertex3f(x, y, z1);
    glVertex3f(x1, y, z1);
    glVertex3f(x1, y, z);

    glNormal3f(-1, 0, 0);
    glVertex3f(x, y, z);
    glVertex3f(x, y, z1);
    glVertex3f(x, y1, z1);
    glVertex3f(x, y1, z);

    glNormal3f(1, 0, 0);
    glVertex3f(x1, y, z);
    glVertex3f(x1, y, z1);
    glVertex3f(x1, y1, z1);
    glVertex3f(x1, y1, z);
    glEnd();
}

int tube_segment_count(int viewport_width, int viewport_height, float outer_radius)
{
    int m = viewport_width > viewport_height ? viewport_width : viewport_height;
    int n = (int)((float)(m / 200) * outer_radius);
    if (n < 40)
        n = 40;
    if (n % 2)
        n++;
    // NOTE: past 360 segments the whole-degree step would become 0 and the
    // sweep would never end.
    if (n > TUBE_MAX_SEGMENTS)
        n = TUBE_MAX_SEGMENTS;
    return n;
}

int tube_angle_step(int viewport_width, int viewport_height, float outer_radius)
{
    return 360 / tube_segment_count(viewport_width, viewport_height, outer_radius);
}

struct TubePoint {
    float y, z;
};

// Point at whole-degree angle a on the circle of radius r around (y, z).
static TubePoint tube_point(const EngineState *es, int a, float r, float y, float z)
{
    int i = a % 720;
    if (i < 0)
        i += 720;
    TubePoint p = { y + r * es->sin_table[i], z + r * es->cos_table[i] };
    return p;
}

// What every band and disc of one tube needs.
struct TubeSweep {
    const EngineState *es;
    int start_angle;
    float x, x1, y, z, outer, inner;
    int hollow, partial, near_ring, far_ring;
};

// The faces of one visited angle a of a sweep as separate quads, p being the
// visited angle before it (the start itself at the first).
static void tube_quads_at(const TubeSweep &t, int p, int a)
{
    const EngineState *es = t.es;
    float x = t.x, x1 = t.x1, y = t.y, z = t.z;
    TubePoint op = tube_point(es, p, t.outer, y, z);
    TubePoint oa = tube_point(es, a, t.outer, y, z);
    TubePoint ip = tube_point(es, p, t.inner, y, z);
    TubePoint ia = tube_point(es, a, t.inner, y, z);

    // Normals are the vertices' own y and z, not offsets from the axis.
    glNormal3f(0, op.y, op.z);
    glVertex3f(x, op.y, op.z);
    glVertex3f(x1, op.y, op.z);
    glNormal3f(0, oa.y, oa.z);
    glVertex3f(x1, oa.y, oa.z);
    glVertex3f(x, oa.y, oa.z);

    if (t.partial && a == t.start_angle) {
        TubePoint os = tube_point(es, t.start_angle, t.outer, y, z);
        if (t.hollow) {
            TubePoint is = tube_point(es, t.start_angle, t.inner, y, z);
            glVertex3f(x, is.y, is.z);
            glVertex3f(x, os.y, os.z);
            glVertex3f(x1, os.y, os.z);
            glVertex3f(x1, is.y, is.z);
        } else {
            glVertex3f(x, y, z);
            glVertex3f(x, os.y, os.z);
            glVertex3f(x1, os.y, os.z);
            glVertex3f(x1, y, z);
        }
    }

    if (t.near_ring) {
        glNormal3f(-1, 0, 0);
        glVertex3f(x, op.y, op.z);
        glVertex3f(x, oa.y, oa.z);
        glVertex3f(x, ia.y, ia.z);
        glVertex3f(x, ip.y, ip.z);
    }
    if (t.hollow) {
        glNormal3f(0, -ip.y, -ip.z);
        glVertex3f(x, ip.y, ip.z);
        glVertex3f(x1, ip.y, ip.z);
        glNormal3f(0, -ia.y, -ia.z);
        glVertex3f(x1, ia.y, ia.z);
        glVertex3f(x, ia.y, ia.z);
    }
    if (t.far_ring) {
        glNormal3f(1, 0, 0);
        glVertex3f(x1, op.y, op.z);
        glVertex3f(x1, oa.y, oa.z);
        glVertex3f(x1, ia.y, ia.z);
        glVertex3f(x1, ip.y, ip.z);
    }
}

// The whole sweep as separate quads, the faces of each angle together.
static void tube_sweep_quads(const TubeSweep &t, int end_angle, int step)
{
    glBegin(GL_QUADS);
    int p = t.start_angle;
    for (int a = t.start_angle;; a += step) {
        tube_quads_at(t, p, a);
        if (a > end_angle)
            break;
        p = a;
    }
    glEnd();
}

// One band of a sweep as a quad strip: at every visited angle a the pair
// (xa, P(a)), (xb, P(a)) with the normal (0, s P(a).y, s P(a).z), P being
// the circle of radius r. The first angle goes in twice, so that the band
// keeps the empty first face of the sweep; every quad then has the corners
// (xa, P(p)), (xb, P(p)), (xb, P(a)), (xa, P(a)) in the order and with the
// normals of the separate quad it stands for.
static void tube_band(const TubeSweep &t, int end_angle, int step, float xa, float xb, float r,
                      float s)
{
    glBegin(GL_QUAD_STRIP);
    TubePoint o = tube_point(t.es, t.start_angle, r, t.y, t.z);
    glNormal3f(0, s * o.y, s * o.z);
    glVertex3f(xa, o.y, o.z);
    glVertex3f(xb, o.y, o.z);
    for (int a = t.start_angle;; a += step) {
        o = tube_point(t.es, a, r, t.y, t.z);
        glNormal3f(0, s * o.y, s * o.z);
        glVertex3f(xa, o.y, o.z);
        glVertex3f(xb, o.y, o.z);
        if (a > end_angle)
            break;
    }
    glEnd();
}

// A flat ring of a hollow sweep at x, facing nx, as a quad strip of the
// quads (x, O(p)), (x, O(a)), (x, I(a)), (x, I(p)), the first one empty.
static void tube_ring_pair(const TubeSweep &t, int a, float x)
{
    TubePoint i = tube_point(t.es, a, t.inner, t.y, t.z);
    TubePoint o = tube_point(t.es, a, t.outer, t.y, t.z);
    glVertex3f(x, i.y, i.z);
    glVertex3f(x, o.y, o.z);
}

static void tube_ring(const TubeSweep &t, int end_angle, int step, float x, float nx)
{
    glBegin(GL_QUAD_STRIP);
    glNormal3f(nx, 0, 0);
    tube_ring_pair(t, t.start_angle, x);
    for (int a = t.start_angle;; a += step) {
        tube_ring_pair(t, a, x);
        if (a > end_angle)
            break;
    }
    glEnd();
}

// The sweep as one strip per band: the outer wall, the near ring, the inner
// wall and the far ring, each whole before the next.
static void tube_sweep_strips(const TubeSweep &t, int end_angle, int step)
{
    // A sector's start face lies at its first angle, where every band's
    // face is still empty, so it goes first, with the normal the outer wall
    // gives it there.
    if (t.partial) {
        TubePoint os = tube_point(t.es, t.start_angle, t.outer, t.y, t.z);
        glBegin(GL_QUADS);
        glNormal3f(0, os.y, os.z);
        if (t.hollow) {
            TubePoint is = tube_point(t.es, t.start_angle, t.inner, t.y, t.z);
            glVertex3f(t.x, is.y, is.z);
            glVertex3f(t.x, os.y, os.z);
            glVertex3f(t.x1, os.y, os.z);
            glVertex3f(t.x1, is.y, is.z);
        } else {
            glVertex3f(t.x, t.y, t.z);
            glVertex3f(t.x, os.y, os.z);
            glVertex3f(t.x1, os.y, os.z);
            glVertex3f(t.x1, t.y, t.z);
        }
        glEnd();
    }
    tube_band(t, end_angle, step, t.x, t.x1, t.outer, 1);
    if (t.near_ring)
        tube_ring(t, end_angle, step, t.x, -1);
    if (t.hollow)
        tube_band(t, end_angle, step, t.x, t.x1, t.inner, -1);
    if (t.far_ring)
        tube_ring(t, end_angle, step, t.x1, 1);
}

// The disc at x = d: for every visited angle the triangle (centre, previous
// rim point, rim point), the first one empty. A fan gives the same triangles
// with their vertices in the same order.
static void tube_disc(const TubeSweep &t, int end_angle, int step, int fan, float d, float nx)
{
    TubePoint prev = tube_point(t.es, t.start_angle, t.outer, t.y, t.z);

    glBegin(fan ? GL_TRIANGLE_FAN : GL_TRIANGLES);
    glNormal3f(nx, 0, 0);
    if (fan) {
        glVertex3f(d, t.y, t.z);
        glVertex3f(d, prev.y, prev.z);
    }
    for (int a = t.start_angle;; a += step) {
        TubePoint o = tube_point(t.es, a, t.outer, t.y, t.z);
        if (!fan) {
            glVertex3f(d, t.y, t.z);
            glVertex3f(d, prev.y, prev.z);
        }
        glVertex3f(d, o.y, o.z);
        prev = o;
        if (a > end_angle)
            break;
    }
    glEnd();
}

int draw_tube(EngineState *es, int end_style, int start_angle, int end_angle,
              float x, float y, float z, float length, float outer_radius, float inner_radius)
{
    int step = tube_angle_step(es->viewport_width, es->viewport_height, outer_radius);
    TubeSweep t;
    t.es = es;
    t.start_angle = start_angle;
    t.x = x;
    t.x1 = x + length;
    t.y = y;
    t.z = z;
    t.outer = outer_radius;
    t.inner = inner_radius;
    t.hollow = end_style != 3 && outer_radius > inner_radius;
    t.partial = end_angle - start_angle != 360;
    t.near_ring = t.hollow && (end_style == 0 || end_style == 2);
    t.far_ring = t.hollow && (end_style == 0 || end_style == 1);

    // The visited angles: from the start by the step up to the first one
    // past the end. Each gives one face of every band and one triangle of
    // every disc.
    int visited = 0;
    int last = start_angle;
    for (int a = start_angle;; a += step) {
        visited++;
        last = a;
        if (a > end_angle)
            break;
    }
    int bands = 1 + t.near_ring + t.hollow + t.far_ring;
    int faces = visited * bands + (t.partial ? 2 : 0);

    int strips = !es->tube_separate_faces;

    glPushMatrix();
    if (strips)
        tube_sweep_strips(t, end_angle, step);
    else
        tube_sweep_quads(t, end_angle, step);

    if (t.partial) {
        TubePoint l = tube_point(es, last, outer_radius, y, z);
        glBegin(GL_QUADS);
        glNormal3f(0, (l.z - z) * length, (y - l.y) * length);
        glVertex3f(x, y, z);
        glVertex3f(x, l.y, l.z);
        glVertex3f(t.x1, l.y, l.z);
        glVertex3f(t.x1, y, z);
        glEnd();
    }

    if (end_style != 0) {
        int discs = 0;
        if (!t.hollow) {
            if (length >= 0) {
                tube_disc(t, end_angle, step, strips, x, -1);
                tube_disc(t, end_angle, step, strips, t.x1, 1);
                discs = 2;
            }
        } else if (end_style == 1) {
            tube_disc(t, end_angle, step, strips, x, 1);
            discs = 1;
        } else if (end_style == 2) {
            tube_disc(t, end_angle, step, strips, (float)(t.x1 + 0.01), 1);
            discs = 1;
        }
        faces += discs * visited;
    }

    glPopMatrix();
    return faces;
}

int draw_crank_web(EngineState *es, float x)
{
    // A plate from below the pin past the axis, then the counterweight on the
    // side of the shaft away from the pin.
    draw_box(x, -1.4f, 0.5f, 0.2f, 1.8f, 1.0f);
    return draw_tube(es, 1, 60, 120, x, -0.5f, 0, 0.2f, 2.0f, 2.0f) + 6;
}
