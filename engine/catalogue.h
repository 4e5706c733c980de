// The engine catalogue, the choice of an engine and the mode's description.
#pragma once

#include "adapter/zorlmode.h"

struct EngineType {
    int cylinders;
    int included_angle;      // 0 inline, 180 flat, other V
    int firing_angle[12];
    int crank_step;
    const char *name;
};

enum { ENGINE_TYPE_COUNT = 10 };
extern const EngineType engine_types[ENGINE_TYPE_COUNT];

// Mode variables, filled by the adapter from the settings.
extern char *engine_setting;
extern int move_setting;
extern int spin_setting;
extern int titles_setting;

extern ModeTable engine_mode_table;

struct EngineState;

// Chooses the engine from engine_setting (at random for none) into
// es->engine_index and builds es->title; an unknown name ends the program
// with the model list and status 1.
void engine_select(EngineState *es);
