// The goals of targets.txt: one a line, "figure op limit unit quiet text".
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "bench/bench.h"

// *out is cleared first and parsing stops at the first bad line, so after a failure it holds the
// goals read before that line.
bool bench_targets_parse(const std::string &text, const std::string &where,
                         std::vector<BenchTarget> *out, std::string *error)
{
    std::istringstream in(text);
    std::string line;
    int number = 0;
    out->clear();
    while (std::getline(in, line)) {
        // Counted before blank and # lines are skipped, so that an error names the line's true
        // place in the text.
        number++;
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        std::istringstream fields(line);
        std::string figure, op, limit, unit, quiet, rest;
        fields >> figure >> op >> limit >> unit >> quiet;
        std::getline(fields, rest);
        size_t text_start = rest.find_first_not_of(" \t");
        rest = text_start == std::string::npos ? "" : rest.substr(text_start);
        auto fail = [&](const std::string &why) {
            *error = where + ":" + std::to_string(number) + ": " + why;
            return false;
        };
        // The text is the last field, so an empty rest catches a line that lacks any of the six.
        if (rest.empty())
            return fail("a goal needs six fields: figure op limit unit quiet text");
        if (op != "<=" && op != ">=")
            return fail("\"" + op + "\" is not <= or >=");
        char *end = nullptr;
        strtod(limit.c_str(), &end);
        // strtod leaves end at the first character it could not use, so "60fps" is refused.
        if (limit.empty() || *end)
            return fail("the limit \"" + limit + "\" is not a number");
        BenchTarget t;
        if (quiet != "-") {
            t.quiet = strtod(quiet.c_str(), &end);
            if (*end || t.quiet <= 0)
                return fail("the quiet figure \"" + quiet + "\" is not a number above 0 or -");
        }
        bool known = false;
        for (int i = 0; bench_goal_figures[i]; i++)
            known = known || figure == bench_goal_figures[i];
        if (!known)
            return fail("no figure is called \"" + figure + "\"");
        // Looks among the goals parsed so far, which keeps figures unique and bench_target's first
        // match the only one.
        if (bench_target(*out, figure))
            return fail("a second goal for " + figure);
        t.figure = figure;
        t.at_most = op == "<=";
        t.limit = limit;
        t.unit = unit == "-" ? "" : unit;
        t.text = rest;
        out->push_back(t);
    }
    return true;
}

// A file that cannot be opened leaves *out as it was, while a parse error comes after it was
// cleared.
bool bench_targets_read(const std::string &path, std::vector<BenchTarget> *out,
                        std::string *error)
{
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read the targets " + path;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    return bench_targets_parse(text.str(), path, out, error);
}

// The result points into the caller's vector, so it is valid only until that vector grows or goes
// away; null when no goal has the figure.
const BenchTarget *bench_target(const std::vector<BenchTarget> &targets, const std::string &figure)
{
    for (const auto &t : targets)
        if (t.figure == figure)
            return &t;
    return nullptr;
}
