// One frame of the running engine: crankshaft, then per bank the pistons,
// spark plugs, rods and the translucent block, then the combustion flash.
#include "engine/draw.h"

#include <GL/glu.h>
#include <cstdlib>

#include "engine/bounds.h"
#include "engine/catalogue.h"
#include "engine/motion.h"
#include "engine/overlays.h"
#include "engine/shapes.h"
#include "engine/state.h"
#include "gl/damage.h"
#include "gl/gl_enable.h"

static const GLfloat light0_position[4] = { 7, 7, 12, 1 };
static const GLfloat light0_color[4] = { 0.8f, 0.8f, 0.8f, 0.5f };
static const GLfloat plug_red[4] = { 1, 0, 0, 1 };
static const GLfloat plug_white[4] = { 1, 1, 1, 1 };
static const GLfloat rod_blue[4] = { 0, 0, 1, 1 };
static const GLfloat block_yellow[4] = { 1, 1, 0, 0.4f };

int engine_flash_limit(int crank_step, int cylinders)
{
    return (720 / crank_step) / cylinders;
}

int draw_flash(EngineState *es, int starting, float y)
{
    const EngineType *et = &engine_types[es->engine_index];

    if (es->flash_frame == 0) {
        if (!starting)
            return 0;
        es->flash_color[0] = 0;
        es->flash_color[1] = 0;
        es->flash_size = 0.05f;
        es->flash_frame = 1;
        gl_enable(GL_LIGHT1);
    } else {
        if (es->flash_frame >= engine_flash_limit(et->crank_step, et->cylinders)) {
            es->flash_frame = 0;
            glDisable(GL_LIGHT1);
            return 0;
        }
        // Nothing is clamped: a long fade runs past zero.
        double sign = (es->flash_frame > 7 && !starting) ? -1.0 : 1.0;
        es->flash_frame++;
        es->flash_color[0] = (float)(es->flash_color[0] + sign * 0.2);
        es->flash_color[1] = (float)(es->flash_color[1] + sign * 0.1);
        es->flash_size = (float)(es->flash_size + sign * 0.04);
    }

    es->flash_light_position[0] = 8 - es->flash_size;
    es->flash_light_position[1] = y;
    es->flash_light_position[2] = 0;
    es->flash_light_position[3] = 1;
    glLightfv(GL_LIGHT1, GL_POSITION, es->flash_light_position);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, es->flash_color);
    glLightfv(GL_LIGHT1, GL_SPECULAR, es->flash_color);
    glLightf(GL_LIGHT1, GL_LINEAR_ATTENUATION, 1.3f);
    glLighti(GL_LIGHT1, GL_CONSTANT_ATTENUATION, 0);
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, es->flash_color);

    es->flash_radius = 3 * es->flash_size;
    if (es->flash_radius > 0.7f)
        es->flash_radius = 0.7f;

    gl_enable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    int faces = draw_tube(es, 3, 0, 360, 8.0f, y, 0, es->flash_size, es->flash_radius,
                          es->flash_radius);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    return faces;
}

// Between the cylinders of one bank: every one inline, every other one in
// two banks.
static int engine_bank_step(const EngineType *et)
{
    return et->included_angle == 0 ? 1 : 2;
}

// Spark-plug bodies of a bank, in its plug frame.
static int engine_plug_bodies_draw(EngineState *es, const EngineType *et, int bank)
{
    int faces = 0;
    for (int c = bank; c < et->cylinders; c += engine_bank_step(et))
        faces += draw_tube(es, 1, 0, 360, 8.5f, -(c * es->pitch + 0.75f), 0, 0.5f, 0.4f, 0.3f);
    return faces;
}

// Electrodes and terminals of a bank's plugs, in its plug frame.
static int engine_plug_tips_draw(EngineState *es, const EngineType *et, int bank)
{
    int faces = 0;
    for (int c = bank; c < et->cylinders; c += engine_bank_step(et)) {
        faces += draw_tube(es, 3, 0, 360, 8.0f, -(c * es->pitch + 0.75f), 0, 0.5f, 0.2f, 0.2f);
        faces += draw_tube(es, 3, 0, 360, 9.0f, -(c * es->pitch + 0.75f), 0, 1.0f, 0.15f, 0.15f);
    }
    return faces;
}

void engine_plug_lists_build(EngineState *es)
{
    const EngineType *et = &engine_types[es->engine_index];
    int banks = et->included_angle != 0 ? 2 : 1;

    // Four names whatever the engine: an inline engine's second bank has
    // empty lists. They are called with back faces culled.
    if (!es->plug_lists)
        es->plug_lists = glGenLists(ENGINE_PLUG_LISTS);
    es->cull_back_faces = 1;
    for (int b = 0; b < 2; b++) {
        GLuint base = es->plug_lists + 2 * b;
        glNewList(base, GL_COMPILE);
        es->plug_list_faces[b] = b < banks ? engine_plug_bodies_draw(es, et, b) : 0;
        glEndList();
        glNewList(base + 1, GL_COMPILE);
        if (b < banks)
            es->plug_list_faces[b] += engine_plug_tips_draw(es, et, b);
        glEndList();
    }
    es->cull_back_faces = 0;
    es->plug_lists_width = es->viewport_width;
    es->plug_lists_height = es->viewport_height;
}

// Pistons, plugs, rods and block of one bank, in the bank's frame.
static int engine_bank_draw(EngineState *es, const EngineType *et, int bank)
{
    int inline_engine = et->included_angle == 0;
    int step = engine_bank_step(et);
    float inset = inline_engine ? 1.6f : 0.0f;
    int separator_limit = inline_engine ? 1 : 0;
    int faces = 0;

    // The opaque parts are closed shapes: their back faces never show. Nor
    // are they blended: a second bank's, after the first bank's block, would
    // only cost the rasteriser a read of every pixel they cover (at alpha 1
    // blending gives the same colours).
    glDisable(GL_BLEND);
    gl_enable(GL_CULL_FACE);
    es->cull_back_faces = 1;
    for (int c = bank; c < et->cylinders; c += step) {
        glPushMatrix();
        glTranslatef(0.75f + c * es->pitch,
                     es->piston_table[(es->crank_angle + et->firing_angle[c]) % 360] - 0.3f, 0);
        glCallList(es->piston_list);
        glPopMatrix();
        faces += es->piston_list_faces;
    }

    // Plug frame: x up the cylinders, a cylinder at bank x = X at y = -X.
    glPushMatrix();
    glRotatef(90, 0, 0, 1);

    // The plugs never move: their lists hold the geometry, the materials
    // stay out here with the rest of the frame's.
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, plug_red);
    glCallList(es->plug_lists + 2 * bank);
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, plug_white);
    glCallList(es->plug_lists + 2 * bank + 1);
    faces += es->plug_list_faces[bank];

    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, rod_blue);
    for (int c = bank; c < et->cylinders; c += step) {
        int k = (es->crank_angle + 180 + et->firing_angle[c]) % 720;
        glPushMatrix();
        glRotatef(es->rod_angle_table[k], 0, 1, 0);
        faces += draw_tube(es, 3, 0, 360, -es->cos_table[k], -(c * es->pitch + 0.75f),
                           -es->sin_table[k], es->rod_length_table[k], 0.2f, 0.2f);
        glPopMatrix();
    }
    glPopMatrix();
    es->cull_back_faces = 0;
    glDisable(GL_CULL_FACE);

    // NOTE: the block stays out of a display list. The GL splits the quads
    // of a list into triangles otherwise than those it is handed directly,
    // which would move pixels of every translucent face, and a few boxes
    // are few vertices.
    faces += 30;
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, block_yellow);
    gl_enable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    float w = et->cylinders * es->pitch;
    draw_box(-0.75f, -0.5f, 1.0f, 0.2f, 9.0f, 2.0f);
    draw_box(w + 0.3f - inset, -0.5f, 1.0f, 0.2f, 9.0f, 2.0f);
    draw_box(-0.55f, 8.3f, 1.0f, w + 0.85f - inset, 0.2f, 2.0f);
    draw_box(-0.55f, 3.0f, 1.0f, w + 0.85f - inset, 0.2f, 0.2f);
    draw_box(-0.55f, 3.0f, -0.8f, w + 0.85f - inset, 0.2f, 0.2f);

    if (et->cylinders > separator_limit) {
        int i = -bank;
        do {
            draw_box(i * es->pitch + (es->pin_length + 0.4f), 3.0f, 1.0f, 1.0f, 5.3f, 2.0f);
            faces += 6;
            i += step;
        } while (i + bank < et->cylinders - separator_limit);
    }
    // Blending stays on until the next bank's opaque parts, or the end of
    // the frame.
    glDepthMask(GL_TRUE);
    return faces;
}

// Where the frame can draw, as the window's rectangle; the whole window
// when the box cannot be had.
static GlRect engine_frame_box(const EngineState *es, int width, int height)
{
    EngineBox boxes[ENGINE_BOXES_MAX];
    int count = engine_bounds_model(es, boxes);
    double modelview[16], projection[16];
    int viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    GlRect box;
    if (!engine_bounds_window(boxes, count, modelview, projection, viewport, &box))
        box = GlRect{0, 0, width, height};
    return box;
}

// Says where the frame can draw, with the matrices it draws with.
static void engine_frame_damage_report(const EngineState *es, int width, int height)
{
    if (GlDamage *damage = gl_damage_current())
        gl_damage_add(damage, engine_frame_box(es, width, height));
}

int engine_frame_render(EngineState *es, int width, int height)
{
    const EngineType *et = &engine_types[es->engine_index];

    gl_enable(GL_LIGHTING);
    // NOTE: the stencil buffer is unused, but the depth and stencil values
    // share one buffer in the configurations EGL gives: clearing depth alone
    // makes a software rasteriser keep every stencil value, reading and
    // masking the whole buffer, where clearing both only writes it. Nor is
    // less than the whole cleared where the buffer keeps its pixels: the
    // software rasteriser draws a clear within a scissor as a rectangle,
    // dearer than its clear of everything.
    GLbitfield clear = (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT) &
                       ~es->cleared_bits;
    if (clear)
        glClear(clear);
    glLoadIdentity();
    gluLookAt(es->eye[0], es->eye[1], es->eye[2], es->center[0], es->center[1], es->center[2],
              0, 1, 0);

    glPushMatrix();
    // Tall windows see the whole engine, smaller.
    float scale = width < height ? (float)width / (float)height : 1.0f;
    glScalef(scale, scale, scale);

    glLightfv(GL_LIGHT0, GL_POSITION, light0_position);
    glLightfv(GL_LIGHT0, GL_SPECULAR, light0_color);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, light0_color);

    if (move_setting)
        motion_apply_wander(es->rotator);
    if (spin_setting)
        motion_apply_spin(es->rotator, es->trackball);

    glTranslatef(-5, 0, 0);
    engine_frame_damage_report(es, width, height);

    glPushMatrix();
    glRotatef((GLfloat)es->crank_angle, 1, 0, 0);
    gl_enable(GL_CULL_FACE);
    glCallList(es->crank_list);
    glDisable(GL_CULL_FACE);
    glPopMatrix();
    int faces = es->crank_list_faces;
    // Where the software rasteriser has threads of its own (a user's
    // LP_NUM_THREADS), they start on what is flushed while this thread goes
    // on setting up the rest: here and after the first bank.
    glFlush();

    if (!es->tables_filled)
        engine_kinematics_fill(es);
    // A tube's segments follow the viewport; so must the plugs' lists.
    if (es->plug_lists_width != es->viewport_width || es->plug_lists_height != es->viewport_height)
        engine_plug_lists_build(es);

    int banks = et->included_angle != 0 ? 2 : 1;
    glPushMatrix();
    for (int b = 0; b < banks; b++) {
        faces += engine_bank_draw(es, et, b);
        if (b == 0)
            glFlush();
        glRotatef((GLfloat)et->included_angle, 1, 0, 0);
    }
    glPopMatrix();

    for (int i = 0; i < et->cylinders; i++) {
        if ((es->crank_angle + et->firing_angle[i]) % 720 == 0) {
            glPushMatrix();
            if (i % 2)
                glRotatef((GLfloat)et->included_angle, 1, 0, 0);
            glRotatef(90, 0, 0, 1);
            faces += draw_flash(es, 1, -(i * es->pitch + 0.75f));
            es->last_fired = i;
            glPopMatrix();
        }
    }

    // The last flash goes on every frame; the outer pop undoes these turns.
    if (es->last_fired % 2)
        glRotatef((GLfloat)et->included_angle, 1, 0, 0);
    glRotatef(90, 0, 0, 1);
    faces += draw_flash(es, 0, -(es->last_fired * es->pitch + 0.75f));

    glDisable(GL_BLEND);

    es->crank_angle = engine_crank_advance(es->crank_angle, et->crank_step);

    glPopMatrix();
    glFlush();
    return faces;
}

// A picture on part of a shared window: its own viewport, projection and
// scissor (which the clear keeps to as well), and its own flash light.
static void engine_area_begin(ModeContext *ctx, EngineState *es)
{
    int y = ctx->area_window_height - ctx->area_y - ctx->area_height;
    gl_enable(GL_SCISSOR_TEST);
    glScissor(ctx->area_x, y, ctx->area_width, ctx->area_height);
    engine_projection_set(ctx->area_x, y, ctx->area_width, ctx->area_height);

    glLoadIdentity();
    if (!es->light1_on) {
        glDisable(GL_LIGHT1);
        return;
    }
    glLightfv(GL_LIGHT1, GL_POSITION, es->light1_position);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, es->light1_diffuse);
    glLightfv(GL_LIGHT1, GL_SPECULAR, es->light1_specular);
    glLightf(GL_LIGHT1, GL_LINEAR_ATTENUATION, es->light1_linear);
    glLightf(GL_LIGHT1, GL_CONSTANT_ATTENUATION, es->light1_constant);
    gl_enable(GL_LIGHT1);
}

static void engine_area_end(EngineState *es)
{
    es->light1_on = glIsEnabled(GL_LIGHT1);
    glGetLightfv(GL_LIGHT1, GL_POSITION, es->light1_position);
    glGetLightfv(GL_LIGHT1, GL_DIFFUSE, es->light1_diffuse);
    glGetLightfv(GL_LIGHT1, GL_SPECULAR, es->light1_specular);
    glGetLightfv(GL_LIGHT1, GL_LINEAR_ATTENUATION, &es->light1_linear);
    glGetLightfv(GL_LIGHT1, GL_CONSTANT_ATTENUATION, &es->light1_constant);
    glDisable(GL_SCISSOR_TEST);
}

// The adapter has made the context current for the frame, and shows it.
void engine_draw(ModeContext *ctx)
{
    EngineState *es = engine_state_of(ctx);
    if (!es)
        return;

    int area = ctx->area_width > 0;
    if (area) {
        // The monitors of a shared window are cleared and shown whole.
        gl_damage_whole_current();
        engine_area_begin(ctx, es);
        es->cleared_bits = ctx->area_cleared;
        ctx->area_cleared = 0;
    }

    int faces = engine_frame_render(es, ctx->window_attributes.width,
                                    ctx->window_attributes.height);
    ctx->polygon_count = (unsigned)faces;

    overlays_print(ctx, es);

    if (area) {
        es->cleared_bits = 0;
        engine_area_end(es);
    }
}
