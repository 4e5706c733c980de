// The engine's bounds (see bounds.h). The measures follow the parts as
// engine/state.cpp and engine/draw.cpp build them, with a margin.
#include "engine/bounds.h"

#include <cmath>

#include "engine/catalogue.h"
#include "engine/state.h"

int engine_bounds_model(const EngineState *es, EngineBox boxes[ENGINE_BOXES_MAX])
{
    const EngineType *et = &engine_types[es->engine_index];
    const float margin = 0.1f;
    float last_x = (et->cylinders - 1) * es->pitch;

    // The crankshaft turns about x: flywheel, webs and counterweights stay
    // within 3 of the axis.
    EngineBox crank = {{-2.5f - margin, -3.0f - margin, -3.0f - margin},
                       {last_x + es->pin_length + 1.0f + margin, 3.0f + margin, 3.0f + margin},
                       0};

    // A bank, in its own frame: rods from the crank pins to the pistons,
    // pistons, plugs up to 10 and the block's boxes.
    EngineBox bank = {{-1.5f - margin, -1.5f - margin, -1.5f - margin},
                      {et->cylinders * es->pitch + es->pin_length + 1.5f + margin, 10.0f + margin,
                       1.5f + margin},
                      0};

    // The flash of this frame: a new one starts small, one under way grows
    // or fades by a step. A long fade runs past zero, its radius unbounded.
    float now = es->flash_size;
    float smallest = std::fmin(0.05f, now - 0.04f);
    float largest = std::fmax(0.09f, now + 0.04f);
    float radius = std::fmax(0.7f, 3.0f * std::fmax(0.0f, -smallest)) + margin;
    const float flash_lo[3] = {0.75f - radius, std::fmin(8.0f - largest, 8.0f) - margin, -radius};
    const float flash_hi[3] = {last_x + 0.75f + radius, std::fmax(8.0f - smallest, 8.0f) + margin,
                               radius};
    for (int i = 0; i < 3; i++) {
        bank.lo[i] = std::fmin(bank.lo[i], flash_lo[i]);
        bank.hi[i] = std::fmax(bank.hi[i], flash_hi[i]);
    }

    int count = 0;
    boxes[count++] = crank;
    boxes[count++] = bank;
    if (et->included_angle != 0) {
        bank.turn = et->included_angle;
        boxes[count++] = bank;
    }
    return count;
}

int engine_bounds_window(const EngineBox *boxes, int count, const double modelview[16],
                         const double projection[16], const int viewport[4], GlRect *out)
{
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    for (int b = 0; b < count; b++) {
        const EngineBox &box = boxes[b];
        double a = box.turn * M_PI / 180.0;
        double c = std::cos(a), s = std::sin(a);
        for (int corner = 0; corner < 8; corner++) {
            double x = corner & 1 ? box.hi[0] : box.lo[0];
            double y = corner & 2 ? box.hi[1] : box.lo[1];
            double z = corner & 4 ? box.hi[2] : box.lo[2];
            // As glRotatef(turn, 1, 0, 0) turns it.
            double p[4] = {x, y * c - z * s, y * s + z * c, 1};
            double eye[4], clip[4];
            for (int i = 0; i < 4; i++)
                eye[i] = modelview[i] * p[0] + modelview[4 + i] * p[1] +
                         modelview[8 + i] * p[2] + modelview[12 + i] * p[3];
            for (int i = 0; i < 4; i++)
                clip[i] = projection[i] * eye[0] + projection[4 + i] * eye[1] +
                          projection[8 + i] * eye[2] + projection[12 + i] * eye[3];
            if (!(clip[3] > 1e-6))
                return 0;
            double wx = viewport[0] + viewport[2] * (clip[0] / clip[3] + 1) / 2;
            double wy = viewport[1] + viewport[3] * (clip[1] / clip[3] + 1) / 2;
            if (!std::isfinite(wx) || !std::isfinite(wy))
                return 0;
            x0 = std::fmin(x0, wx);
            y0 = std::fmin(y0, wy);
            x1 = std::fmax(x1, wx);
            y1 = std::fmax(y1, wy);
        }
    }
    // Far outside the window is as good as at its edge, and keeps to int.
    const double limit = 1 << 24;
    x0 = std::fmax(std::floor(x0) - 2, -limit);
    y0 = std::fmax(std::floor(y0) - 2, -limit);
    x1 = std::fmin(std::ceil(x1) + 2, limit);
    y1 = std::fmin(std::ceil(y1) + 2, limit);
    if (!(x1 > x0 && y1 > y0))
        return 0;
    *out = GlRect{int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
    return 1;
}
