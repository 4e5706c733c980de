// Solid shapes of the engine model, drawn in immediate mode. They read the
// screen's angle tables instead of calling the trigonometric functions and
// report the faces they drew so that a frame can count its polygons.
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

// One fan of separate triangles over the visited angles, at x = d.
static int tube_disc(const EngineState *es, int start_angle, int end_angle, int step,
                     float d, float nx, float y, float z, float r)
{
    int faces = 0;
    TubePoint prev = tube_point(es, start_angle, r, y, z);

    glBegin(GL_TRIANGLES);
    glNormal3f(nx, 0, 0);
    for (int a = start_angle;; a += step) {
        TubePoint o = tube_point(es, a, r, y, z);
        glVertex3f(d, y, z);
        glVertex3f(d, prev.y, prev.z);
        glVertex3f(d, o.y, o.z);
        faces++;
        prev = o;
        if (a > end_angle)
            break;
    }
    glEnd();
    return faces;
}

int draw_tube(EngineState *es, int end_style, int start_angle, int end_angle,
              float x, float y, float z, float length, float outer_radius, float inner_radius)
{
    int step = tube_angle_step(es->viewport_width, es->viewport_height, outer_radius);
    int hollow = end_style != 3 && outer_radius > inner_radius;
    int partial = end_angle - start_angle != 360;
    float x1 = x + length;
    int faces = 0;
    int last = start_angle;

    glPushMatrix();
    glBegin(GL_QUADS);
    int p = start_angle;
    for (int a = start_angle;; a += step) {
        TubePoint op = tube_point(es, p, outer_radius, y, z);
        TubePoint oa = tube_point(es, a, outer_radius, y, z);
        TubePoint ip = tube_point(es, p, inner_radius, y, z);
        TubePoint ia = tube_point(es, a, inner_radius, y, z);

        // Normals are the vertices' own y and z, not offsets from the axis.
        glNormal3f(0, op.y, op.z);
        glVertex3f(x, op.y, op.z);
        glVertex3f(x1, op.y, op.z);
        glNormal3f(0, oa.y, oa.z);
        glVertex3f(x1, oa.y, oa.z);
        glVertex3f(x, oa.y, oa.z);
        faces++;

        if (partial && a == start_angle) {
            TubePoint os = tube_point(es, start_angle, outer_radius, y, z);
            if (hollow) {
                TubePoint is = tube_point(es, start_angle, inner_radius, y, z);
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
            faces++;
        }

        if (hollow) {
            if (end_style == 0 || end_style == 2) {
                glNormal3f(-1, 0, 0);
                glVertex3f(x, op.y, op.z);
                glVertex3f(x, oa.y, oa.z);
                glVertex3f(x, ia.y, ia.z);
                glVertex3f(x, ip.y, ip.z);
                faces++;
            }
            glNormal3f(0, -ip.y, -ip.z);
            glVertex3f(x, ip.y, ip.z);
            glVertex3f(x1, ip.y, ip.z);
            glNormal3f(0, -ia.y, -ia.z);
            glVertex3f(x1, ia.y, ia.z);
            glVertex3f(x, ia.y, ia.z);
            faces++;
            if (end_style == 0 || end_style == 1) {
                glNormal3f(1, 0, 0);
                glVertex3f(x1, op.y, op.z);
                glVertex3f(x1, oa.y, oa.z);
                glVertex3f(x1, ia.y, ia.z);
                glVertex3f(x1, ip.y, ip.z);
                faces++;
            }
        }

        last = a;
        if (a > end_angle)
            break;
        p = a;
    }
    glEnd();

    if (partial) {
        TubePoint l = tube_point(es, last, outer_radius, y, z);
        glBegin(GL_QUADS);
        glNormal3f(0, (l.z - z) * length, (y - l.y) * length);
        glVertex3f(x, y, z);
        glVertex3f(x, l.y, l.z);
        glVertex3f(x1, l.y, l.z);
        glVertex3f(x1, y, z);
        glEnd();
        faces++;
    }

    if (end_style != 0) {
        if (!hollow) {
            if (length >= 0) {
                faces += tube_disc(es, start_angle, end_angle, step, x, -1, y, z, outer_radius);
                faces += tube_disc(es, start_angle, end_angle, step, x1, 1, y, z, outer_radius);
            }
        } else if (end_style == 1) {
            faces += tube_disc(es, start_angle, end_angle, step, x, 1, y, z, outer_radius);
        } else if (end_style == 2) {
            faces += tube_disc(es, start_angle, end_angle, step, (float)(x1 + 0.01), 1, y, z,
                               outer_radius);
        }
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
