// Solid shapes of the engine model. They read the screen's angle tables
// instead of calling the trigonometric functions and report the faces they
// drew so that a frame can count its polygons.
//
// A tube goes out as quad strips and triangle fans, which give the GL the
// same faces from about half the vertices, unless the state asks for
// separate quads and triangles (tube_separate_faces).
//
// Every face is wound counter-clockwise seen from the side its normal
// points to, so that back faces can be culled (discs facing +x only while
// they are: see tube_disc). The faces that can be seen from both sides (the
// discs closing hollow tubes, open bands) are drawn with culling off while
// the state says it is on (cull_back_faces).
#include "engine/shapes.h"

#include <GL/gl.h>

#include "engine/state.h"
#include "gl/gl_enable.h"

void draw_box(float x, float y, float z, float width, float height, float depth)
{
    float x1 = x + width;
    float y1 = y + height;
    float z1 = z - depth;

    // Each face from its first corner; a face turned round keeps its
    // diagonals, so the GL splits it into the same triangles.
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1);
    glVertex3f(x, y, z);
    glVertex3f(x1, y, z);
    glVertex3f(x1, y1, z);
    glVertex3f(x, y1, z);

    glNormal3f(0, 0, -1);
    glVertex3f(x, y, z1);
    glVertex3f(x, y1, z1);
    glVertex3f(x1, y1, z1);
    glVertex3f(x1, y, z1);

    glNormal3f(0, 1, 0);
    glVertex3f(x, y1, z);
    glVertex3f(x1, y1, z);
    glVertex3f(x1, y1, z1);
    glVertex3f(x, y1, z1);

    glNormal3f(0, -1, 0);
    glVertex3f(x, y, z);
    glVertex3f(x, y, z1);
    glVertex3f(x1, y, z1);
    glVertex3f(x1, y, z);

    glNormal3f(-1, 0, 0);
    glVertex3f(x, y, z);
    glVertex3f(x, y1, z);
    glVertex3f(x, y1, z1);
    glVertex3f(x, y, z1);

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

    // The start face looks back against the sweep.
    if (t.partial && a == t.start_angle) {
        TubePoint os = tube_point(es, t.start_angle, t.outer, y, z);
        if (t.hollow) {
            TubePoint is = tube_point(es, t.start_angle, t.inner, y, z);
            glVertex3f(x, is.y, is.z);
            glVertex3f(x1, is.y, is.z);
            glVertex3f(x1, os.y, os.z);
            glVertex3f(x, os.y, os.z);
        } else {
            glVertex3f(x, y, z);
            glVertex3f(x1, y, z);
            glVertex3f(x1, os.y, os.z);
            glVertex3f(x, os.y, os.z);
        }
    }

    if (t.near_ring) {
        glNormal3f(-1, 0, 0);
        glVertex3f(x, op.y, op.z);
        glVertex3f(x, oa.y, oa.z);
        glVertex3f(x, ia.y, ia.z);
        glVertex3f(x, ip.y, ip.z);
    }
    // The inner wall faces the axis and the far ring +x: both from their
    // first corner the other way round.
    if (t.hollow) {
        glNormal3f(0, -ip.y, -ip.z);
        glVertex3f(x, ip.y, ip.z);
        glNormal3f(0, -ia.y, -ia.z);
        glVertex3f(x, ia.y, ia.z);
        glVertex3f(x1, ia.y, ia.z);
        glNormal3f(0, -ip.y, -ip.z);
        glVertex3f(x1, ip.y, ip.z);
    }
    if (t.far_ring) {
        glNormal3f(1, 0, 0);
        glVertex3f(x1, op.y, op.z);
        glVertex3f(x1, ip.y, ip.z);
        glVertex3f(x1, ia.y, ia.z);
        glVertex3f(x1, oa.y, oa.z);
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

// One band of a sweep: at every visited angle a the pair (xa, P(a)),
// (xb, P(a)) with the normal (0, s P(a).y, s P(a).z), P being the circle of
// radius r. The first angle goes in twice, so that the band keeps the empty
// first face of the sweep; every quad then has the corners (xa, P(p)),
// (xb, P(p)), (xb, P(a)), (xa, P(a)) with the normals of the separate quad
// it stands for. A band facing the axis goes the other way round: a
// triangle strip of the pairs (xb, P(a)), (xa, P(a)) cuts each quad along
// the diagonal the GL takes for a quad strip, and so gives its triangles
// turned round.
static void tube_band(const TubeSweep &t, int end_angle, int step, float xa, float xb, float r,
                      float s)
{
    int inward = s < 0;
    float first = inward ? xb : xa, second = inward ? xa : xb;
    glBegin(inward ? GL_TRIANGLE_STRIP : GL_QUAD_STRIP);
    TubePoint o = tube_point(t.es, t.start_angle, r, t.y, t.z);
    glNormal3f(0, s * o.y, s * o.z);
    glVertex3f(first, o.y, o.z);
    glVertex3f(second, o.y, o.z);
    for (int a = t.start_angle;; a += step) {
        o = tube_point(t.es, a, r, t.y, t.z);
        glNormal3f(0, s * o.y, s * o.z);
        glVertex3f(first, o.y, o.z);
        glVertex3f(second, o.y, o.z);
        if (a > end_angle)
            break;
    }
    glEnd();
}

// A flat ring of a hollow sweep at x, facing nx, as a strip of the quads
// (x, O(p)), (x, O(a)), (x, I(a)), (x, I(p)), the first one empty: a quad
// strip of the pairs I(a), O(a) facing -x, and for +x a triangle strip of
// the pairs O(a), I(a), as the bands.
static void tube_ring(const TubeSweep &t, int end_angle, int step, float x, float nx)
{
    int far = nx > 0;
    glBegin(far ? GL_TRIANGLE_STRIP : GL_QUAD_STRIP);
    glNormal3f(nx, 0, 0);
    for (int i = -1, a = t.start_angle;; i++) {
        TubePoint in = tube_point(t.es, a, t.inner, t.y, t.z);
        TubePoint o = tube_point(t.es, a, t.outer, t.y, t.z);
        if (far) {
            glVertex3f(x, o.y, o.z);
            glVertex3f(x, in.y, in.z);
        } else {
            glVertex3f(x, in.y, in.z);
            glVertex3f(x, o.y, o.z);
        }
        if (i < 0)
            continue;   // the first angle twice
        if (a > end_angle)
            break;
        a += step;
    }
    glEnd();
}

// A sector's start face lies at its first angle, where every band's face is
// still empty, with the normal the outer wall gives it there; it looks back
// against the sweep.
static void tube_start_face(const TubeSweep &t)
{
    TubePoint os = tube_point(t.es, t.start_angle, t.outer, t.y, t.z);
    glBegin(GL_QUADS);
    glNormal3f(0, os.y, os.z);
    if (t.hollow) {
        TubePoint is = tube_point(t.es, t.start_angle, t.inner, t.y, t.z);
        glVertex3f(t.x, is.y, is.z);
        glVertex3f(t.x1, is.y, is.z);
        glVertex3f(t.x1, os.y, os.z);
        glVertex3f(t.x, os.y, os.z);
    } else {
        glVertex3f(t.x, t.y, t.z);
        glVertex3f(t.x1, t.y, t.z);
        glVertex3f(t.x1, os.y, os.z);
        glVertex3f(t.x, os.y, os.z);
    }
    glEnd();
}

// The sweep as one strip per band: the outer wall, the near ring, the inner
// wall and the far ring, each whole before the next.
static void tube_sweep_strips(const TubeSweep &t, int end_angle, int step)
{
    if (t.partial)
        tube_start_face(t);
    tube_band(t, end_angle, step, t.x, t.x1, t.outer, 1);
    if (t.near_ring)
        tube_ring(t, end_angle, step, t.x, -1);
    if (t.hollow)
        tube_band(t, end_angle, step, t.x, t.x1, t.inner, -1);
    if (t.far_ring)
        tube_ring(t, end_angle, step, t.x1, 1);
}

// The disc at x = d: for every visited angle the triangle (centre, previous
// rim point, rim point), the first one empty, which faces -x; a disc facing
// +x has each triangle the other way round where back faces are culled. A
// fan gives the same triangles (for +x, from the last rim point back to the
// first).
//
// NOTE: drawn with both faces (the flash), a disc facing +x keeps the order
// it has always had: the GL rounds the colours of a triangle given the
// other way round a little otherwise, which shows in the translucent flash.
static void tube_disc(const TubeSweep &t, int end_angle, int step, int fan, float d, float nx)
{
    int backward = nx > 0 && t.es->cull_back_faces;
    glBegin(fan ? GL_TRIANGLE_FAN : GL_TRIANGLES);
    glNormal3f(nx, 0, 0);
    if (fan) {
        // The rim points in sweep order, the start first twice.
        int last = t.start_angle;
        for (int a = t.start_angle; a <= end_angle; a += step)
            last = a + step;
        glVertex3f(d, t.y, t.z);
        if (backward) {
            for (int a = last; a >= t.start_angle; a -= step) {
                TubePoint o = tube_point(t.es, a, t.outer, t.y, t.z);
                glVertex3f(d, o.y, o.z);
            }
        } else {
            TubePoint o = tube_point(t.es, t.start_angle, t.outer, t.y, t.z);
            glVertex3f(d, o.y, o.z);
            for (int a = t.start_angle; a <= last; a += step) {
                o = tube_point(t.es, a, t.outer, t.y, t.z);
                glVertex3f(d, o.y, o.z);
            }
        }
        if (backward) {
            TubePoint o = tube_point(t.es, t.start_angle, t.outer, t.y, t.z);
            glVertex3f(d, o.y, o.z);
        }
        glEnd();
        return;
    }
    TubePoint prev = tube_point(t.es, t.start_angle, t.outer, t.y, t.z);
    for (int a = t.start_angle;; a += step) {
        TubePoint o = tube_point(t.es, a, t.outer, t.y, t.z);
        glVertex3f(d, t.y, t.z);
        if (backward) {
            glVertex3f(d, o.y, o.z);
            glVertex3f(d, prev.y, prev.z);
        } else {
            glVertex3f(d, prev.y, prev.z);
            glVertex3f(d, o.y, o.z);
        }
        prev = o;
        if (a > end_angle)
            break;
    }
    glEnd();
}

// Faces that may be seen from both sides go out with culling off, when it
// is on.
static void tube_both_sides_begin(const EngineState *es)
{
    if (es->cull_back_faces)
        glDisable(GL_CULL_FACE);
}

static void tube_both_sides_end(const EngineState *es)
{
    if (es->cull_back_faces)
        gl_enable(GL_CULL_FACE);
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
    // A solid tube without discs is an open band: seen from inside through
    // either end.
    int open_band = !t.hollow && (end_style == 0 || length < 0);

    glPushMatrix();
    if (open_band)
        tube_both_sides_begin(es);
    if (strips)
        tube_sweep_strips(t, end_angle, step);
    else
        tube_sweep_quads(t, end_angle, step);

    if (t.partial) {
        // A hollow sector's closing face reaches in to the axis, past the
        // inner wall, into the open hole.
        if (t.hollow)
            tube_both_sides_begin(es);
        TubePoint l = tube_point(es, last, outer_radius, y, z);
        glBegin(GL_QUADS);
        glNormal3f(0, (l.z - z) * length, (y - l.y) * length);
        glVertex3f(x, y, z);
        glVertex3f(x, l.y, l.z);
        glVertex3f(t.x1, l.y, l.z);
        glVertex3f(t.x1, y, z);
        glEnd();
        if (t.hollow)
            tube_both_sides_end(es);
    }
    if (open_band)
        tube_both_sides_end(es);

    if (end_style != 0) {
        int discs = 0;
        if (!t.hollow) {
            if (length >= 0) {
                tube_disc(t, end_angle, step, strips, x, -1);
                tube_disc(t, end_angle, step, strips, t.x1, 1);
                discs = 2;
            }
        } else if (end_style == 1 || end_style == 2) {
            // The disc closing a hollow tube is seen from outside and, through
            // the open end, from inside.
            tube_both_sides_begin(es);
            if (end_style == 1)
                tube_disc(t, end_angle, step, strips, x, 1);
            else
                tube_disc(t, end_angle, step, strips, (float)(t.x1 + 0.01), 1);
            tube_both_sides_end(es);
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
