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
};

enum { ENGINE_TITLE_SIZE = 200 };

// Array of two states, one per screen slot; kept by the adapter.
extern EngineState *engine_states;

void engine_init(ModeContext *ctx);
void engine_reshape(ModeContext *ctx, int width, int height);
void engine_free(ModeContext *ctx);
