// The per-screen engine state, its three hooks and the kinematics.
#pragma once

#include <GL/gl.h>

#include "adapter/zorlmode.h"
#include "engine/motion.h"

struct TexFont;
struct GlContext;

struct EngineState {
    GlContext **gl_context_slot;
    Rotator *rotator;
    Trackball *trackball;
    TexFont *title_font;
    char *title;                 // 200 bytes
    int engine_index;
    float pitch;
    float pin_length;
    int viewport_width, viewport_height;
    float sin_table[720];
    float cos_table[720];
    float flash_color[4];
    float flash_light_position[4];
    float flash_size;
    float flash_radius;
    int flash_frame;
    float eye[3];
    float center[3];
    int crank_angle;
    float rod_length_table[720];
    float piston_table[720];
    float rod_angle_table[720];
    int tables_filled;
    int last_fired;
    GLuint crank_list, piston_list;
    int crank_list_faces, piston_list_faces;
    // The spark plugs, which never move: per bank b the lists
    // plug_lists + 2b (bodies) and + 2b + 1 (electrodes and terminals); 0
    // until generated. Built for the viewport size they record, since a
    // tube's segments follow it.
    GLuint plug_lists;
    int plug_lists_width, plug_lists_height;
    int plug_list_faces[2];
    // Set while the crankshaft and piston lists are compiled: their tubes go
    // into them as separate quads and triangles (see engine_crank_list_build).
    int tube_separate_faces;
    // Set while opaque parts are drawn or compiled with back faces culled:
    // the faces of a tube that can be seen from both sides then go out with
    // culling off around them.
    int cull_back_faces;
    // The flash's light as the last frame left it, in eye coordinates: on a
    // window shared with other screens' engines the GL's own light is theirs
    // too, so each frame puts this one's back.
    int light1_on;
    GLfloat light1_position[4], light1_diffuse[4], light1_specular[4];
    GLfloat light1_linear, light1_constant;
    // Buffers already cleared for this frame, over a window shared with
    // other screens' engines: the frame leaves them be.
    GLbitfield cleared_bits;
};

enum { ENGINE_PLUG_LISTS = 4 };

enum { ENGINE_TITLE_SIZE = 200 };

// One state per screen slot (ZORLMODE_SLOTS); kept by the adapter.
extern EngineState *engine_states;

void engine_init(ModeContext *ctx);
void engine_reshape(ModeContext *ctx, int width, int height);
void engine_free(ModeContext *ctx);
// The mode's reload hook: the motion follows move and spin as they are now,
// and a new engine setting waits for each screen's next engine change.
void engine_reload(ModeContext *ctx);

// The context's screen state with its GL context made current, or null when
// the screen has no GL set-up yet; a failed make-current ends the process.
EngineState *engine_state_make_current(ModeContext *ctx);
// The same without the make-current, for a frame whose context the adapter
// has made current; null when the screen has no state or no context.
EngineState *engine_state_of(ModeContext *ctx);

// Sine and cosine of the whole degrees 0 to 719.
void engine_angle_tables_fill(EngineState *es);
// Piston height, rod length and rod tilt for crank radius 1 and rod length 5,
// from the angle tables; sets tables_filled.
void engine_kinematics_fill(EngineState *es);
// The crank angle of the next frame: 0 again once a cycle of 720 is reached.
int engine_crank_advance(int crank_angle, int crank_step);

// Viewport of a window: very wide windows get a 16:9 viewport centred on
// the window's height.
struct EngineViewport {
    int y, width, height;
    double aspect;
};
EngineViewport engine_viewport_for(int width, int height);
// Viewport and projection for a picture of width x height whose lower left
// corner is at x, y of the GL window.
void engine_projection_set(int x, int y, int width, int height);

// The two display lists of the engine shown; each returns the faces drawn
// into it. They need the angle tables, the viewport size and engine_index.
int engine_crank_list_build(EngineState *es);
int engine_piston_list_build(EngineState *es);
