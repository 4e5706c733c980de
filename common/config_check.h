// The configuration file's lines checked against the settings the program
// reads: a line naming none of them, or giving one a value it can't take,
// is reported with the file's name and the line's number and left out, so
// the setting keeps the value it would have had without it. Lines for other
// programs pass unchecked. And -check-config, which does the same for the
// file alone and ends the process, with no display.
#pragma once

#include <X11/Xresource.h>

#include <cstddef>
#include <string>

struct HarnessTable;

// The kinds of value the getters convert (common/settings.h); any text
// will do for the rest.
enum { SETTING_TEXT, SETTING_BOOL, SETTING_INT, SETTING_FLOAT, SETTING_POWER };

// A setting the program's mode reads, beside the harness's own (which this
// file knows): its name, class and kind. The mode's setup names its own.
void config_setting_add(const char *name, const char *cls, int kind);

// What a resource line (config_line_kind's CONFIG_LINE_RESOURCE) is to the
// program.
enum {
    CONFIG_SETTING_TAKEN,     // a setting the program reads, with a value it takes
    CONFIG_SETTING_OTHER,     // another program's: passed on unchecked
    CONFIG_SETTING_UNKNOWN,   // no setting of the program's
    CONFIG_SETTING_REFUSED,   // a value its setting can't take
};
// When explain is set, sets *problem (without the file, the line or a
// newline) for the last two: "no setting fps (did you mean doFPS?)", "delay
// must be an integer, not fast; line ignored"; else leaves it empty.
int config_setting_check(const char *line, std::string *problem, int explain);

// The known names nearest to name (case does not count), by edit distance,
// as "doFPS" or "span or spin"; empty when none is near.
std::string config_setting_nearest(const char *name, size_t length);

// -check-config (or --check-config) on the command line, not as an
// option's value: reads the configuration file as start-up would, reports
// each problem, prints "FILE: N settings, M problems" on standard output and
// ends the process, with status 0 when there were none, else 1. Returns
// when the command line does not ask for it. Call first in main, with the
// program's harness table; needs no display.
void config_check_answer(int argc, char **argv, const HarnessTable *table);
// Its option row, which the usage text lists after the mode's rows.
extern XrmOptionDescRec config_check_options[2];
