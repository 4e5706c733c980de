// Where a frame of the engine can draw: boxes in the model's frame that
// hold every part at any crank angle and the flash as it can be this frame,
// and those boxes as a rectangle of the window.
#pragma once

#include "gl/damage.h"

struct EngineState;

// A box in the frame the parts are drawn from (after the frame's last
// translation), turned by `turn` degrees about its x axis: a bank's.
struct EngineBox {
    float lo[3], hi[3];
    int turn;
};
enum { ENGINE_BOXES_MAX = 3 };

// The boxes for the frame about to be drawn (the crankshaft's, then each
// bank's with its flashes); returns how many.
int engine_bounds_model(const EngineState *es, EngineBox boxes[ENGINE_BOXES_MAX]);

// The boxes' corners through the matrices (column by column, as the GL keeps
// them) and the viewport, as whole window pixels padded by two; 0 when a
// corner lies at or behind the eye, where no rectangle holds what may be
// drawn.
int engine_bounds_window(const EngineBox *boxes, int count, const double modelview[16],
                         const double projection[16], const int viewport[4], GlRect *out);
