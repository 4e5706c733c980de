// The engine catalogue, the choice of an engine and the mode's description.
#pragma once

#include <cstddef>
#include <string>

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

// Screens (one bit per slot) whose next engine change takes the engine
// setting as the last reload left it, once, instead of one at random.
extern unsigned engine_setting_pending;
// After a reload has put engine_setting in place: 1 when it is another
// setting than the one read before and names an engine (or none), which is
// then the one read; an unknown name is reported (once for the same text)
// and replaced by the one read before, and gives 0.
int engine_setting_reloaded(void);
// The setting as the start-up read it, noted at the first engine start.
void engine_setting_note_start(void);

struct EngineState;

// Chooses the engine from engine_setting (at random for none) into
// es->engine_index and builds es->title; an unknown name ends the program
// with the model list and status 1.
void engine_select(EngineState *es);

// The pieces of the choice, on plain values.
// Null, empty or "(none)" in any case: the engine is chosen at random.
int engine_setting_is_random(const char *setting);
// Underscores and hyphens become blanks, in place.
void engine_name_normalize(char *text);
// Row whose name equals the (normalised) name regardless of case, or -1.
int engine_index_for_name(const char *name);
// The row a normalised name chooses, forgiving: the whole name in any case,
// else the one row the name begins or has as a word ("porsche", "911",
// "beetle"), blanks around it aside. Returns the row, or -1 with the rows
// the name could mean in matches (none for an unknown name, several for an
// ambiguous one); matches holds ENGINE_TYPE_COUNT.
int engine_index_choose(const char *name, int *matches, int *match_count);
// The forms to type nearest to an unknown name ("porsche_911", or "bmw_m3 or
// bmw_m5" for a tie), by edit distance from the whole name, a word of it or
// as much of it as was typed.
enum { ENGINE_SUGGESTIONS_MAX = 3, ENGINE_NAME_COMPARED_MAX = 64 };
std::string engine_suggestion_text(const char *name);
// The one line for an ambiguous name, without the program's name.
std::string engine_ambiguous_text(const char *name, const int *matches, int match_count);
void engine_report_ambiguous(const char *name, const int *matches, int match_count);
// The two-line title: name, then the layout with the cylinder count.
int engine_title_format(char *buffer, size_t size, const EngineType *type);
// The form to type after -engine: the name in lower case, blanks as
// underscores ("bmw_m3"), cut to the buffer.
void engine_type_form(char *buffer, size_t size, const EngineType *type);
// The layout as the manual writes it: "inline 4", "flat 6", "V8".
int engine_layout_format(char *buffer, size_t size, const EngineType *type);
// -list: one engine a line on standard output, the form to type first, then
// the name and the layout.
void engine_catalogue_print(void);
// The unknown-name message, the model list and the nearest names, on
// standard error.
void engine_report_unknown(const char *name);
