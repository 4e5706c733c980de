// Solid shapes of the engine model: box, tube and crank web.
#pragma once

struct EngineState;

void draw_box(float x, float y, float z, float width, float height, float depth);
// Issued as quad strips and triangle fans, or as separate quads and
// triangles while es->tube_separate_faces is set; the same faces either way.
int draw_tube(EngineState *es, int end_style, int start_angle, int end_angle,
              float x, float y, float z, float length, float outer_radius, float inner_radius);
int draw_crank_web(EngineState *es, float x);

// A whole-degree step needs at most 360 segments.
enum { TUBE_MAX_SEGMENTS = 360 };

// Segments of a tube of the given radius in a viewport of the given size:
// more for larger windows, at least 40, even, at most 360.
int tube_segment_count(int viewport_width, int viewport_height, float outer_radius);
// Whole degrees between neighbouring segments, 1 to 9.
int tube_angle_step(int viewport_width, int viewport_height, float outer_radius);
