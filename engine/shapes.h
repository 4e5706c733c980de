// Solid shapes drawn in immediate mode: box, tube and crank web.
#pragma once

struct EngineState;

void draw_box(float x, float y, float z, float width, float height, float depth);
int draw_tube(EngineState *es, int end_style, int start_angle, int end_angle,
              float x, float y, float z, float length, float outer_radius, float inner_radius);
int draw_crank_web(EngineState *es, float x);
