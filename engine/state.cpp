// The per-screen engine state: initialisation, resize and release of a
// screen, the kinematics tables and the two display lists that stay fixed
// while an engine is shown.
#include "engine/state.h"

#include <GL/glu.h>
#include <cmath>
#include <cstdlib>

#include "common/report.h"
#include "engine/catalogue.h"
#include "engine/draw.h"
#include "engine/overlays.h"
#include "engine/shapes.h"
#include "gl/gl_enable.h"
#include "gl/glx_entry.h"

EngineState *engine_states;

static const GLfloat crank_blue[4] = { 0, 0, 1, 1 };
static const GLfloat web_green[4] = { 0, 1, 0, 1 };
static const GLfloat piston_grey[4] = { 0.6f, 0.6f, 0.6f, 1.0f };
static const GLfloat ring_grey[4] = { 0.2f, 0.2f, 0.2f, 1.0f };

void engine_angle_tables_fill(EngineState *es)
{
    es->sin_table[0] = 0;
    es->cos_table[0] = 1;
    for (int i = 1; i < 720; i++) {
        float radians = (float)i / 57.29578f;
        es->sin_table[i] = (float)sin((double)radians);
        es->cos_table[i] = (float)cos((double)radians);
    }
}

void engine_kinematics_fill(EngineState *es)
{
    for (int k = 0; k < 720; k++) {
        float s = es->sin_table[k];
        float c = es->cos_table[k];
        float under_root = 25.0f - s * s;
        float piston = (float)(c + sqrt((double)under_root));
        float dc = c - piston;
        es->piston_table[k] = piston;
        es->rod_length_table[k] = sqrtf(s * s + dc * dc);
        es->rod_angle_table[k] = (float)(-(asin((double)(s / 5.0f)) * 57));
    }
    es->tables_filled = 720;
}

int engine_crank_advance(int crank_angle, int crank_step)
{
    crank_angle += crank_step;
    if (crank_angle >= 720)
        crank_angle = 0;
    return crank_angle;
}

EngineViewport engine_viewport_for(int width, int height)
{
    EngineViewport v;
    v.width = width;
    if (height * 5 < width) {
        v.height = width * 9 / 16;
        v.y = -(width * 9 / 32);
    } else {
        v.height = height;
        v.y = 0;
    }
    v.aspect = 1.0 / (double)((float)v.height / (float)width);
    return v;
}

int engine_crank_list_build(EngineState *es)
{
    const EngineType *et = &engine_types[es->engine_index];
    int faces = 0;

    if (!es->crank_list)
        es->crank_list = glGenLists(1);
    // NOTE: the GL merges the shared vertices of a display list itself, so
    // strips would save nothing here; and it cuts the strips of a list into
    // other triangles than its separate quads, which would move pixels.
    es->tube_separate_faces = 1;
    // Called with back faces culled, as are the piston and plug lists.
    es->cull_back_faces = 1;
    glNewList(es->crank_list, GL_COMPILE);

    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, crank_blue);

    // Flywheel: a ring with a cross of two bars inside it.
    faces += draw_tube(es, 0, 0, 360, -2.5f, 0, 0, 1, 3, 2.5f);
    draw_box(-2, -0.3f, 2.8f, 0.5f, 0.6f, 5.6f);
    draw_box(-2, -2.8f, 0.3f, 0.5f, 5.6f, 0.6f);

    faces += draw_tube(es, 3, 0, 360, -2, 0, 0, 2, 0.3f, 0.3f);

    es->pitch = et->included_angle != 0 ? 1.65f : 3.3f;

    // Main journals between the throws, then the rear shaft.
    for (int i = 0; i < et->cylinders - 1; i++)
        faces += draw_tube(es, 3, 0, 360, (float)((es->pin_length - 0.2) + i * es->pitch), 0, 0,
                           (float)((es->pitch - es->pin_length) + 0.4), 0.3f, 0.3f);
    faces += draw_tube(es, 3, 0, 360,
                       (float)((es->pin_length - 0.2) + (et->cylinders - 1) * es->pitch), 0, 0,
                       0.9f, 0.3f, 0.3f);

    for (int i = 0; i < et->cylinders; i++) {
        glPushMatrix();
        // The pin points at its cylinder exactly at top dead centre; odd
        // cylinders sit in the second bank.
        int turn = et->firing_angle[i] + 180 + (i % 2 ? et->included_angle : 0);
        glRotatef((GLfloat)turn, 1, 0, 0);

        glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, crank_blue);
        faces += draw_tube(es, 3, 0, 360, i * es->pitch, -1, 0, es->pin_length, 0.3f, 0.3f);

        glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, web_green);
        faces += draw_crank_web(es, i * es->pitch);
        faces += draw_crank_web(es, (float)((es->pin_length - 0.2) + i * es->pitch));
        glPopMatrix();
    }

    glEndList();
    es->tube_separate_faces = 0;
    es->cull_back_faces = 0;
    es->crank_list_faces = faces + 12;
    return es->crank_list_faces;
}

int engine_piston_list_build(EngineState *es)
{
    int faces = 0;

    if (!es->piston_list)
        es->piston_list = glGenLists(1);
    // Separate faces, as in the crankshaft list.
    es->tube_separate_faces = 1;
    es->cull_back_faces = 1;
    glNewList(es->piston_list, GL_COMPILE);

    // The piston is drawn along x; stand it up.
    glRotatef(90, 0, 0, 1);

    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, piston_grey);
    glMaterialfv(GL_FRONT, GL_SPECULAR, piston_grey);
    glMaterialf(GL_FRONT, GL_SHININESS, 20);
    faces += draw_tube(es, 2, 0, 360, 0, 0, 0, 2.0f, 1.0f, 0.7f);

    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, ring_grey);
    faces += draw_tube(es, 0, 0, 360, 1.6f, 0, 0, 0.1f, 1.05f, 1.05f);
    faces += draw_tube(es, 0, 0, 360, 1.8f, 0, 0, 0.1f, 1.05f, 1.05f);

    glEndList();
    es->tube_separate_faces = 0;
    es->cull_back_faces = 0;
    es->piston_list_faces = faces;
    return faces;
}

static void engine_out_of_memory(void)
{
    report("out of memory\n");
    exit(1);
}

void engine_init(ModeContext *ctx)
{
    engine_setting_note_start();
    zorlmode_mi_init(ctx, sizeof(EngineState), (void **)&engine_states);
    EngineState *es = &engine_states[ctx->screen_number];

    es->center[0] = es->center[1] = es->center[2] = 0;
    es->eye[0] = 0;
    es->eye[1] = move_setting ? 0 : 2;
    es->eye[2] = 30;

    es->pin_length = 1.5f;
    es->flash_color[3] = 0.9f;
    es->flash_light_position[3] = 1.0f;

    es->rotator = rotator_create(spin_setting ? 0.5 : 0, move_setting ? 0.01 : 0);
    es->trackball = trackball_create();
    if (!es->rotator || !es->trackball)
        engine_out_of_memory();

    es->gl_context_slot = gl_context_attach(ctx);
    engine_reshape(ctx, ctx->window_attributes.width, ctx->window_attributes.height);

    glShadeModel(GL_SMOOTH);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    gl_enable(GL_DEPTH_TEST);
    gl_enable(GL_LIGHTING);
    gl_enable(GL_LIGHT0);
    gl_enable(GL_NORMALIZE);

    engine_angle_tables_fill(es);

    engine_select(es);
    if (!es->title)
        engine_out_of_memory();

    engine_crank_list_build(es);
    engine_piston_list_build(es);
    engine_plug_lists_build(es);

    overlays_load(ctx, es);
}

EngineState *engine_state_of(ModeContext *ctx)
{
    if (!engine_states)
        return nullptr;
    EngineState *es = &engine_states[ctx->screen_number];
    if (!es->gl_context_slot)
        return nullptr;
    if (!*es->gl_context_slot)
        abort();
    return es;
}

void engine_reload(ModeContext *ctx)
{
    if (engine_setting_reloaded())
        engine_setting_pending = ctx->mode_table->live_displays;
    if (!engine_states)
        return;
    EngineState *es = &engine_states[ctx->screen_number];
    if (!es->rotator)
        return;
    // A rotator made for other settings is made anew: a wander or spin
    // turned on needs speeds it was made without.
    double spin = spin_setting ? 0.5 : 0;
    double wander = move_setting ? 0.01 : 0;
    if (es->rotator->spin_speed[0] != spin || es->rotator->wander_speed != wander) {
        Rotator *rotator = rotator_create(spin, wander);
        if (!rotator)
            engine_out_of_memory();
        free(es->rotator);
        es->rotator = rotator;
    }
    es->eye[1] = move_setting ? 0 : 2;
}

EngineState *engine_state_make_current(ModeContext *ctx)
{
    if (!engine_states)
        return nullptr;
    EngineState *es = &engine_states[ctx->screen_number];
    if (!es->gl_context_slot)
        return nullptr;
    if (!*es->gl_context_slot || !glXMakeCurrent(ctx->display, ctx->window, *es->gl_context_slot))
        abort();
    return es;
}

void engine_reshape(ModeContext *ctx, int width, int height)
{
    if (!engine_states)
        return;
    EngineState *es = &engine_states[ctx->screen_number];

    // NOTE: with two windows the last one drawn holds the current context;
    // the viewport must land in this screen's own.
    if (es->gl_context_slot && *es->gl_context_slot)
        glXMakeCurrent(ctx->display, ctx->window, *es->gl_context_slot);

    engine_projection_set(0, 0, width, height);
    EngineViewport v = engine_viewport_for(width, height);
    es->viewport_width = v.width;
    es->viewport_height = v.height;
    overlays_fit(ctx, es);
}

void engine_projection_set(int x, int y, int width, int height)
{
    EngineViewport v = engine_viewport_for(width, height);
    glViewport(x, y + v.y, v.width, v.height);

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(40.0, v.aspect, 1.5, 70.0);
    glMatrixMode(GL_MODELVIEW);
}

void engine_free(ModeContext *ctx)
{
    EngineState *es = engine_state_make_current(ctx);
    if (!es)
        return;

    overlays_free(es);
    free(es->title);
    free(es->trackball);
    free(es->rotator);
    es->title = 0;
    es->trackball = 0;
    es->rotator = 0;

    if (glIsList(es->piston_list))
        glDeleteLists(es->piston_list, 1);
    if (glIsList(es->crank_list))
        glDeleteLists(es->crank_list, 1);
    if (es->plug_lists && glIsList(es->plug_lists))
        glDeleteLists(es->plug_lists, ENGINE_PLUG_LISTS);
    es->piston_list = 0;
    es->crank_list = 0;
    es->plug_lists = 0;
    // The slot lies in the window's mode context, which may go before the
    // state array does.
    es->gl_context_slot = nullptr;
}
