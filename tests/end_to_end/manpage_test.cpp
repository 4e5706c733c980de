// The manual page against the program. The options come from the program
// itself (its usage text and the option rows start-up merges), the settings
// from its default lines, the engine's typed variables and every settings
// getter called with a literal name in the sources; each must have its entry
// in docs/engine.6, and each entry there must name something the program has.
// The page must also render without warnings and install with the program.
#include <gtest/gtest.h>

#include <X11/Xresource.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "adapter/zorlmode.h"
#include "common/command_line.h"
#include "common/config_check.h"
#include "common/harness.h"
#include "common/startup.h"
#include "engine/catalogue.h"
#include "support/run.h"

namespace fs = std::filesystem;

// The path keeps its "/.." unresolved, which does no harm to opening files or walking directories.
// page_path is built from this string, so it has to stay defined after it: statics of one file are
// initialised from top to bottom.
static const std::string source_top = std::string(TESTS_SOURCE_DIR) + "/..";
static const std::string page_path = source_top + "/docs/engine.6";

// Reads in binary so that two files can be compared byte for byte, as the install test does. A
// file that can't be opened comes back as an empty string, not as an error; callers notice it
// through a missing section or a failed comparison.
static std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The set hands out its items sorted and without duplicates, so the text is the same whatever
// order they were found in. The install test depends on that when it compares the whole list with
// one string.
static std::string join(const std::set<std::string> &items)
{
    std::string text;
    for (const std::string &item : items)
        text += (text.empty() ? "" : " ") + item;
    return text;
}

// ------------------------------------------------------------ the page

// Text of a roff fragment with its font changes and escapes resolved.
static std::string roff_unescape(const std::string &in)
{
    // A single pass that turns "\fB\-delay\fR" into "-delay": the font changes vanish with their
    // letter and "\-" becomes a plain dash, so tags can be compared with the option names the
    // program uses.
    std::string out;
    for (size_t i = 0; i < in.size(); i++) {
        // A backslash that ends the text has nothing after it to decode and is copied as it is.
        if (in[i] != '\\' || i + 1 == in.size()) {
            out += in[i];
            continue;
        }
        char c = in[++i];
        if (c == 'f' && i + 1 < in.size()) {
            // Exactly one letter is skipped after "\f", so the page has to keep to one-letter font
            // names.
            i++;   // \fB, \fI, \fR, \fP
        } else if (c == '(' && i + 2 < in.size()) {
            // A special character with a two-letter name. Only the three quote forms are known;
            // another name prints "?", which makes a comparison with the program's text fail
            // visibly instead of dropping the character.
            std::string name = in.substr(i + 1, 2);
            i += 2;
            out += name == "dq" ? "\"" : name == "aq" ? "'" : name == "ga" ? "`" : "?";
        } else if (c == '-' || c == 'e' || c == ' ' || c == '~') {
            // "\e" prints a backslash, "\-" a dash, and an escaped blank or "\~" an ordinary
            // blank.
            out += c == 'e' ? '\\' : c == '-' ? '-' : ' ';
        } else if (c != '&') {
            // Other escapes print the character itself, while "\&", which has no width, prints
            // nothing.
            out += c;
        }
    }
    return out;
}

// The arguments of a macro line, with double quotes grouping blanks.
static std::vector<std::string> macro_args(const std::string &rest)
{
    // Splits the raw text, before escapes are resolved: `"a b" c` gives "a b" and "c". A quote
    // groups only at the start of an argument; inside an unquoted word it is an ordinary
    // character. Two quotes side by side give an empty argument, which still counts when fonts
    // alternate.
    std::vector<std::string> args;
    size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && rest[i] == ' ')
            i++;
        // Blanks at the end of the line would otherwise add an empty last argument.
        if (i == rest.size())
            break;
        std::string arg;
        if (rest[i] == '"') {
            for (i++; i < rest.size() && rest[i] != '"'; i++)
                arg += rest[i];
            // Steps over the closing quote. When the quote is never closed this goes one past the
            // end, which the loop conditions, written with "<", accept.
            i++;
        } else {
            for (; i < rest.size() && rest[i] != ' '; i++)
                arg += rest[i];
        }
        args.push_back(arg);
    }
    return args;
}

// What a text line or a font macro line prints.
static std::string roff_line_text(const std::string &line)
{
    // Only a dot in the first column makes a macro line; other lines, empty ones included, are
    // plain text.
    if (line.empty() || line[0] != '.')
        return roff_unescape(line);
    size_t blank = line.find(' ');
    // The name runs from after the dot to the first blank: in ".BR x" the blank is at 3, so 2
    // characters are taken. Without a blank the rest of the line is the name.
    std::string macro = line.substr(1, blank == std::string::npos ? std::string::npos : blank - 1);
    std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
    std::vector<std::string> args = macro_args(rest);
    // .B and .I print their words with blanks between them; the alternating
    // macros (.BR, .BI, .IR, ...) print theirs run together.
    bool spaced = macro == "B" || macro == "I" || macro == "SH" || macro == "SS";
    std::string text;
    // `.BR \-delay " usecs"` gives "-delay usecs", its blank coming from the quoted argument,
    // while `.B one two` gets its blank here. Escapes are resolved only after the split and the
    // join, so a "\(dq" prints a quote without grouping words.
    for (size_t i = 0; i < args.size(); i++)
        text += (spaced && i ? " " : "") + args[i];
    return roff_unescape(text);
}

// The page cut up by section, with the lines still in their raw roff form. Readers look for macros
// such as .TP in them and call roff_line_text only on what they want as printed text.
struct ManPage {
    // Kept raw, quotes included: the version test searches for the quoted title.
    std::string header;                                     // the .TH line
    std::map<std::string, std::vector<std::string>> sections;   // by .SH title
};

// Lines before the first .SH are dropped, apart from the .TH line. Section titles are stored as
// printed, so lookups use "EXIT STATUS" without quotes. A title that occurs twice collects the
// lines of both, and an unreadable page gives a ManPage with no sections.
static ManPage man_page_read()
{
    ManPage page;
    std::istringstream in(read_file(page_path));
    std::string line, section;
    while (std::getline(in, line)) {
        if (line.rfind(".TH ", 0) == 0)
            page.header = line;
        else if (line.rfind(".SH ", 0) == 0)
            section = roff_line_text(line);
        else if (!section.empty())
            page.sections[section].push_back(line);
    }
    return page;
}

// The tags of a section's list entries: the line after each .TP or .TQ.
static std::vector<std::string> section_tags(const ManPage &page, const std::string &section)
{
    // The macros are compared as whole lines, so an entry has to start with a bare .TP or .TQ; one
    // with an indent after it would not be seen. An unknown section gives an empty list, which is
    // why several tests first assert that they got something.
    std::vector<std::string> tags;
    auto found = page.sections.find(section);
    if (found == page.sections.end())
        return tags;
    const std::vector<std::string> &lines = found->second;
    // Stops one line early because a .TP on the last line has no tag after it.
    for (size_t i = 0; i + 1 < lines.size(); i++)
        if (lines[i] == ".TP" || lines[i] == ".TQ")
            tags.push_back(roff_line_text(lines[i + 1]));
    return tags;
}

static std::vector<std::string> split(const std::string &text, const std::string &separator)
{
    // Always returns at least one piece: text without the separator comes back whole, and empty
    // text as one empty piece. The separator must not be empty, or the search would find it at the
    // same place for ever.
    std::vector<std::string> pieces;
    size_t start = 0, at;
    while ((at = text.find(separator, start)) != std::string::npos) {
        pieces.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

// OPTIONS entries: "-fps, -no-fps" or "-delay usecs"; option -> takes an argument.
static std::map<std::string, bool> page_options(const ManPage &page)
{
    // The tag "-fps, -no-fps" gives two options without an argument, and "-delay usecs" gives
    // "-delay" with one. In a shared tag the argument belongs only to the name it follows. If an
    // option has two entries, the later one decides.
    std::map<std::string, bool> options;
    for (const std::string &tag : section_tags(page, "OPTIONS"))
        for (const std::string &item : split(tag, ", ")) {
            size_t blank = item.find(' ');
            options[item.substr(0, blank)] = blank != std::string::npos;
        }
    return options;
}

struct ResourceEntry {
    std::string cls;        // empty when the entry names none
    // Kept apart from the text so that "no default stated" differs from a default that is stated
    // but empty.
    bool has_default = false;
    std::string default_text;
};

// RESOURCES entries: "name[, name...] [(class C[, default D])]" or "name (default D)".
static std::map<std::string, ResourceEntry> page_resources(const ManPage &page,
                                                           std::vector<std::string> *unreadable)
{
    // For "delay (class Delay, default 5)" the groups are "delay", "Delay" and "5"; "delay
    // (default 5)" leaves the class empty. The default runs to the last parenthesis of the tag, so
    // it may hold commas and parentheses of its own. Names are letters and digits only.
    static const std::regex tag_form(
        R"(^([A-Za-z0-9]+(?:, [A-Za-z0-9]+)*)(?: \((?:class ([A-Za-z0-9]+))?(?:, )?(?:default (.*))?\))?$)");
    std::map<std::string, ResourceEntry> entries;
    for (const std::string &tag : section_tags(page, "RESOURCES")) {
        std::smatch m;
        if (!std::regex_match(tag, m, tag_form)) {
            // Handed back for the caller to report, and left out of the map, so its names also
            // show up as missing entries. The pointer must not be null.
            unreadable->push_back(tag);
            continue;
        }
        ResourceEntry entry;
        entry.cls = m[2].str();
        entry.has_default = m[3].matched;
        entry.default_text = m[3].str();
        // Names that share a tag share its class and default too, so only settings that agree in
        // both can stand in one entry.
        for (const std::string &name : split(m[1].str(), ", "))
            entries[name] = entry;
    }
    return entries;
}

// ------------------------------------------------------------ the program

// Option -> takes an argument, from the usage text the program prints.
static std::map<std::string, bool> usage_options(const std::string &usage)
{
    // Returns an empty map when the lead text is not found, so callers have to assert that it
    // isn't empty; a loop over no options would pass without checking a thing.
    std::map<std::string, bool> options;
    const std::string lead = "Options include: ";
    size_t start = usage.find(lead);
    if (start == std::string::npos)
        return options;
    std::string list = usage.substr(start + lead.size());
    // The list is wrapped with a newline, two tabs and a blank. All four characters go, so the ",
    // " that separates two options has to come from before the break. Unwrapping comes first, so
    // that the split sees a single line.
    for (size_t wrap; (wrap = list.find("\n\t\t ")) != std::string::npos;)
        list.erase(wrap, 4);
    // The list ends at the first full stop that closes a line. If there is none, the rest of the
    // text is taken.
    size_t end = list.find(".\n");
    list = list.substr(0, end);
    for (std::string item : split(list, ", ")) {
        if (item.rfind("--", 0) == 0)
            item.erase(0, 1);   // shown with two dashes, accepted with one
        // Same rule as for the page's tags: a blank after the name means that an argument follows.
        // This keeps the two maps directly comparable.
        size_t blank = item.find(' ');
        options[item.substr(0, blank)] = blank != std::string::npos;
    }
    return options;
}

// One of the toolkit's standard options.
static bool toolkit_row(const std::string &option)
{
    // The table ends with a row whose option is null. The comparison is between a std::string and
    // a C string, so it compares the text and not the pointers.
    for (const XrmOptionDescRec *row = toolkit_options; row->option; row++)
        if (option == row->option)
            return true;
    return false;
}

// XrmoptionSepArg is the kind of row whose value is the next word of the command line; other kinds
// count as taking none. A row overwrites what the usage text said of the same option, so call this
// after usage_options. A null table adds no rows.
static void rows_add(std::map<std::string, bool> *options, const XrmOptionDescRec *rows)
{
    for (const XrmOptionDescRec *row = rows; row && row->option; row++)
        (*options)[row->option] = row->argKind == XrmoptionSepArg;
}

// The harness table as the adapter's set-up fills it for the engine.
static const HarnessTable &engine_setup_table()
{
    // Filled on the first call and shared from then on. Callers get a const reference to it; the
    // test that needs it as the global table copies it.
    static HarnessTable table = {};
    static bool done = false;
    if (!done) {
        zorlmode_setup(&table, &engine_mode_table);
        done = true;
    }
    return table;
}

// What program_settings gathers from the default lines, the typed variables and the source scan.
// The tests hold it against the page in both directions.
struct ProgramSettings {
    // A set, because different places in the sources may read one setting with different classes.
    // The page names one class, and it is compared with each of these, so two classes for one
    // setting can't both pass.
    std::map<std::string, std::set<std::string>> classes;    // name -> classes read with
    std::map<std::string, std::string> defaults;             // name -> default line value
    std::set<std::string> names;                             // everything above and more
    std::set<std::string> environment;                       // variables read with getenv
    // Shows that the patterns of sources_scan still match something. A getter whose count drops to
    // zero fails a test, where its settings would otherwise just disappear from the checks.
    std::map<std::string, int> getter_calls;                 // getter -> calls found
};

static std::string trim(const std::string &text)
{
    // Text of blanks and tabs only gives an empty string. That case has to return early, since
    // there is no first character to count from.
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// A default line's key, as the toolkit matches it: up to the colon, after
// the last "." and after the last "*".
static void default_line_add(ProgramSettings *s, const char *line)
{
    // "*delay: 5" gives the key "delay" and the value "5", and "a.b*delay:" gives "delay" with an
    // empty value. A line without a colon is all key and has an empty value too.
    std::string text = line;
    size_t colon = text.find(':');
    std::string key = text.substr(0, colon);
    size_t cut = key.find_last_of(".*");
    if (cut != std::string::npos)
        key = key.substr(cut + 1);
    std::string value = colon == std::string::npos ? "" : trim(text.substr(colon + 1));
    // The first line for a key wins. program_settings adds the harness's lines before the
    // engine's, so the harness's value is kept where both give one.
    if (!s->defaults.count(key))
        s->defaults[key] = value;
    s->names.insert(key);
}

// The source text without comments; string and character literals kept.
static std::string strip_comments(const std::string &in)
{
    std::string out;
    for (size_t i = 0; i < in.size(); i++) {
        char c = in[i];
        if (c == '"' || c == '\'') {
            out += c;
            for (i++; i < in.size() && in[i] != c; i++) {
                out += in[i];
                // Copies the character after a backslash at once, so that an escaped quote doesn't
                // end the literal.
                if (in[i] == '\\' && i + 1 < in.size())
                    out += in[++i];
            }
            if (i < in.size())
                out += in[i];
        } else if (c == '/' && i + 1 < in.size() && in[i + 1] == '/') {
            while (i < in.size() && in[i] != '\n')
                i++;
            // The inner loop stops on the newline and the outer loop then steps over it, so it is
            // written here. Without it the code on both sides of the comment would run together.
            out += '\n';
        } else if (c == '/' && i + 1 < in.size() && in[i + 1] == '*') {
            size_t end = in.find("*/", i + 2);
            // Leaves i on the closing slash, which the loop then steps past. A comment that never
            // closes drops the rest of the file. The blank written next keeps the words on either
            // side apart.
            i = end == std::string::npos ? in.size() : end + 1;
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

// The program's own sources: every .cpp and .h outside the tests, the
// scripts and any build directory.
static std::vector<std::string> program_sources()
{
    // Only directories of the source top are entered; files lying directly in it are not listed.
    // The names to skip are tested at this first level only, so a directory called "tests" further
    // down is still read. The order is whatever the file system gives, which is fine because the
    // results go into sets and counts.
    std::vector<std::string> files;
    for (const fs::directory_entry &top : fs::directory_iterator(source_top)) {
        std::string name = top.path().filename().string();
        if (!top.is_directory() || name[0] == '.' || name.rfind("build", 0) == 0 ||
            name == "tests" || name == "scripts")
            continue;
        for (const fs::directory_entry &e : fs::recursive_directory_iterator(top.path())) {
            std::string ext = e.path().extension().string();
            if (e.is_regular_file() && (ext == ".cpp" || ext == ".h"))
                files.push_back(e.path().string());
        }
    }
    return files;
}

// Finds settings by matching the text of calls, not by parsing C++. A name has to stand in the
// call as a non-empty string literal; one passed in a variable is missed, apart from the font
// loader's, which is followed through its parameter. Blanks and line breaks between arguments are
// allowed for.
static void sources_scan(ProgramSettings *s)
{
    // One argument, possibly a call with parentheses of its own.
    const std::string arg = R"re((?:[^,()]|\([^()]*\))+)re";
    // Lets "f(a, b)" count as one argument although it holds a comma. Parentheses are followed one
    // level deep, so an argument with calls nested inside calls does not match.
    const std::string literal = R"re(\s*"([^"]+)"\s*)re";
    // For resource_int(d, "delay", "Delay") the groups are "int", "delay" and "Delay". The
    // getters' own declarations have no literals and so don't match.
    const std::regex getter(R"re(\bresource_(string|bool|int|float)\s*\()re" + arg + "," + literal +
                            "," + literal + R"re(\))re");
    // This getter takes two arguments before the name, so it needs a pattern of its own, and its
    // groups start with the name.
    const std::regex pixel(R"re(\bresource_pixel\s*\()re" + arg + "," + arg + "," + literal + "," +
                           literal + R"re(\))re");
    // The loader with or without the picture height its size is for.
    const std::regex texfont_call(R"re(\btexfont_load(?:_for)?\s*\()re" + arg + "," + literal +
                                  "(?:," + arg + R"re()?\))re");
    // The loader reads the caller's name through its parameter.
    const std::regex texfont_definition(
        R"re(\btexfont_load\s*\(\s*Display\s*\*\s*\w+\s*,\s*const\s+char\s*\*\s*(\w+)\s*\)\s*\{)re");
    // The word boundary lets this match both getenv and std::getenv.
    const std::regex environment(R"re(\bgetenv\s*\()re" + literal + R"re(\))re");

    // Collected over all files and combined only after the loop, because the calls that give the
    // names and the definition that gives the classes may be in different files, read in either
    // order.
    std::set<std::string> font_names;
    std::set<std::string> font_classes;
    for (const std::string &path : program_sources()) {
        std::string text = strip_comments(read_file(path));
        for (std::sregex_iterator it(text.begin(), text.end(), getter), end; it != end; ++it) {
            s->classes[(*it)[2]].insert((*it)[3]);
            s->getter_calls[(*it)[1]]++;
        }
        for (std::sregex_iterator it(text.begin(), text.end(), pixel), end; it != end; ++it) {
            s->classes[(*it)[1]].insert((*it)[2]);
            s->getter_calls["pixel"]++;
        }
        for (std::sregex_iterator it(text.begin(), text.end(), texfont_call), end; it != end; ++it)
            font_names.insert((*it)[1]);
        std::smatch def;
        // The brace at the end of the pattern picks the definition and not a declaration. It
        // yields the name of the parameter; if that is "res", the next pattern looks for getters
        // called with res in the place of the name and a literal class after it.
        if (std::regex_search(text, def, texfont_definition)) {
            const std::regex by_parameter(R"re(\bresource_\w+\s*\()re" + arg + R"re(,\s*)re" +
                                          def[1].str() + R"re(\s*,)re" + literal + R"re(\))re");
            for (std::sregex_iterator it(text.begin(), text.end(), by_parameter), end; it != end;
                 ++it)
                font_classes.insert((*it)[1]);
        }
        for (std::sregex_iterator it(text.begin(), text.end(), environment), end; it != end; ++it)
            s->environment.insert((*it)[1]);
    }
    // Each font name is read with each class the loader uses. The name is also recorded directly,
    // so that it still needs an entry in the page when no class was found.
    for (const std::string &name : font_names) {
        s->names.insert(name);
        for (const std::string &cls : font_classes)
            s->classes[name].insert(cls);
    }
}

static const ProgramSettings &program_settings()
{
    // Reads the whole source tree, so it is done once and shared by the tests that follow.
    static ProgramSettings s;
    static bool done = false;
    if (done)
        return s;
    done = true;

    // The harness's lines go first, since default_line_add keeps the first value for a key.
    for (const char *const *line = harness_defaults; *line; line++)
        default_line_add(&s, *line);
    // The engine's list may be null; otherwise it ends with a null pointer, like the harness's.
    for (const char **line = engine_setup_table().default_resources; line && *line; line++)
        default_line_add(&s, *line);

    const OptionSpec *spec = engine_mode_table.option_spec;
    // These names stand in a table and not in getter calls, so the source scan can't find them.
    for (int v = 0; spec && v < spec->var_count; v++)
        s.classes[spec->vars[v].resource_name].insert(spec->vars[v].resource_class);

    sources_scan(&s);
    // Has to come after the typed variables and the scan, which both fill the classes. Names from
    // default lines are already in the set.
    for (const auto &entry : s.classes)
        s.names.insert(entry.first);
    return s;
}

// ------------------------------------------------------------ tests

TEST(ManPage, EveryOptionTheProgramAcceptsHasAnEntry)
{
    // Asking for help must succeed, and the usage text is expected on standard error, not on
    // standard output.
    RunResult help = run_program(engine_command({"-help"}));
    ASSERT_EQ(help.exit_status, 0) << help.err;
    std::map<std::string, bool> program = usage_options(help.err);
    ASSERT_FALSE(program.empty()) << "no option list in the usage text:\n" << help.err;
    // The option tables can hold rows that the usage text leaves out, and those need an entry as
    // well.
    rows_add(&program, harness_options);
    rows_add(&program, engine_setup_table().option_table);

    std::map<std::string, bool> page = page_options(man_page_read());
    for (const auto &[option, takes_argument] : program) {
        SCOPED_TRACE(option);
        auto entry = page.find(option);
        // An assertion and not an expectation, because the next line uses the iterator. The first
        // missing option therefore ends the test.
        ASSERT_NE(entry, page.end()) << "no OPTIONS entry for " << option;
        EXPECT_EQ(entry->second, takes_argument)
            << option << (takes_argument ? " takes an argument" : " takes no argument");
    }
}

// The SYNOPSIS names every option of the usage text and every OPTIONS
// entry of the program's own (the toolkit's standard ones stand together as
// "toolkit options").
TEST(ManPage, SynopsisNamesEveryOption)
{
    ManPage page = man_page_read();
    std::set<std::string> synopsis;
    for (const std::string &line : page.sections["SYNOPSIS"]) {
        std::string text = roff_line_text(line);
        // In "[-fps | -no-fps]" the first dash is at 1 and its word ends at 5, giving "-fps"; the
        // search goes on from there and gives "-no-fps". Continuing at the end of the word keeps
        // the inner dash of "-no-fps" from counting as another option.
        for (size_t at = 0; (at = text.find('-', at)) != std::string::npos;) {
            size_t end = text.find_first_of(" |[]", at);
            synopsis.insert(text.substr(at, end == std::string::npos ? end : end - at));
            at = end == std::string::npos ? text.size() : end;
        }
    }
    RunResult help = run_program(engine_command({"-help"}));
    std::map<std::string, bool> options = usage_options(help.err);
    ASSERT_FALSE(options.empty()) << help.err;
    // Required in the SYNOPSIS whether or not the usage text lists them. The value is not used
    // here; only the names are compared.
    for (const char *also : {"-help", "-wayland", "-x11"})
        options[also] = false;
    for (const auto &entry : options)
        EXPECT_TRUE(synopsis.count(entry.first)) << "not in the SYNOPSIS: " << entry.first;
    for (const auto &entry : page_options(page)) {
        // Entries written with two dashes are left out of this check as well as the toolkit's.
        if (entry.first.rfind("--", 0) == 0 || toolkit_row(entry.first))
            continue;
        EXPECT_TRUE(synopsis.count(entry.first)) << "not in the SYNOPSIS: " << entry.first;
    }
}

// The catalogue the -engine entry shows is what -list prints.
TEST(ManPage, CatalogueIsWhatListPrints)
{
    ManPage page = man_page_read();
    const std::vector<std::string> &lines = page.sections["OPTIONS"];
    std::string block;
    for (size_t i = 0; i < lines.size(); i++) {
        // Only the first .nf block of the section is taken: once the block has text, later ones
        // are passed over. An example in no-fill mode placed before the catalogue would be
        // compared in its stead.
        if (lines[i] != ".nf" || block.size())
            continue;
        for (size_t j = i + 1; j < lines.size() && lines[j] != ".fi"; j++)
            block += roff_line_text(lines[j]) + "\n";
    }
    RunOptions no_display;
    no_display.env = {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET"};
    RunResult list = run_program(engine_command({"-list"}), no_display);
    ASSERT_EQ(list.exit_status, 0) << list.err;
    // Compared as a whole, so the order of the lines and the blanks that line up columns have to
    // agree too.
    EXPECT_EQ(block, list.out);
}

TEST(ManPage, EveryOptionEntryIsAcceptedByTheProgram)
{
    std::map<std::string, bool> page = page_options(man_page_read());
    ASSERT_FALSE(page.empty());
    // Needed as a real value for -display, so the test can't run without it.
    const char *display = getenv("DISPLAY");
    ASSERT_TRUE(display);
    // Start-up reads the command line fully before it answers -help, so an
    // option it does not know, or an argument too many or too few, shows as
    // the "Unrecognised option" text, a non-zero status or a demo that runs.
    for (const auto &[option, takes_argument] : page) {
        // An option is tried as listed and with a second dash, "-fps" and "--fps", since the
        // program is to accept both. An entry that already has two dashes is tried only as it
        // stands.
        std::vector<std::string> forms = {option};
        if (option.rfind("--", 0) != 0)
            forms.push_back("-" + option);
        for (const std::string &form : forms) {
            SCOPED_TRACE(form);
            std::vector<std::string> args = {form};
            if (takes_argument)
                args.push_back(option == "-display" ? display : "1");
            // Has to be last. If the page says an option takes no argument but the program wants
            // one, the option swallows this word and no help is given; an argument too many is
            // left over as an unknown word.
            args.push_back("-help");
            RunOptions run_options;
            // Bounds the case where a wrong entry makes the program start drawing instead of
            // answering.
            run_options.timeout = 15;
            RunResult r = run_program(engine_command(args), run_options);
            EXPECT_EQ(r.exit_status, 0) << r.err;
            EXPECT_EQ(r.err.find("Unrecognised option"), std::string::npos) << r.err;
        }
    }
}

TEST(ManPage, EverySettingTheProgramReadsHasAnEntryWithItsClassAndDefault)
{
    const ProgramSettings &s = program_settings();
    // The scan must see every kind of getter, or it has lost track of the code.
    for (const char *getter : {"string", "bool", "int", "float", "pixel"}) {
        // The count is looked up first because at() throws for a getter that was never found.
        EXPECT_GT(s.getter_calls.count(getter) ? s.getter_calls.at(getter) : 0, 0)
            << "no resource_" << getter << " call with literal names found";
    }
    ASSERT_FALSE(s.defaults.empty());

    std::vector<std::string> unreadable;
    std::map<std::string, ResourceEntry> page = page_resources(man_page_read(), &unreadable);
    // unreadable[0] is evaluated only when the expectation fails, and then the list has at least
    // one item.
    EXPECT_TRUE(unreadable.empty()) << "RESOURCES entries of no known form: " << unreadable[0];

    for (const std::string &name : s.names) {
        SCOPED_TRACE(name);
        auto entry = page.find(name);
        // Records the failure and goes on, so that one run names all the settings without an
        // entry.
        if (entry == page.end()) {
            ADD_FAILURE() << "no RESOURCES entry for " << name;
            continue;
        }
        auto classes = s.classes.find(name);
        // A setting known only from a default line has no class on record, and then the page's
        // class is not checked.
        if (classes != s.classes.end()) {
            for (const std::string &cls : classes->second)
                EXPECT_EQ(entry->second.cls, cls) << name << " is read with class " << cls;
        }
        auto line = s.defaults.find(name);
        if (line == s.defaults.end())
            continue;
        // An empty default line sets no value worth stating, so the page must not claim one.
        // Otherwise the texts have to be equal as written: a default of 5 is not matched by "5.0".
        if (line->second.empty()) {
            EXPECT_FALSE(entry->second.has_default) << name << " has an empty default line";
        } else {
            EXPECT_TRUE(entry->second.has_default) << name << " defaults to " << line->second;
            EXPECT_EQ(entry->second.default_text, line->second);
        }
    }
}

TEST(ManPage, EveryResourceEntryNamesASettingOfTheProgram)
{
    const ProgramSettings &s = program_settings();
    std::vector<std::string> unreadable;
    // Tags of no known form are not reported here; the test before this one does that.
    std::map<std::string, ResourceEntry> page = page_resources(man_page_read(), &unreadable);
    ASSERT_FALSE(page.empty());
    for (const auto &entry : page)
        EXPECT_TRUE(s.names.count(entry.first))
            << entry.first << " is neither read nor given a default; the program has: "
            << join(s.names);
}

// The configuration file's check takes a line for every setting the
// program reads (found as above, in the sources), and none for a name it
// does not read.
TEST(ManPage, TheFileCheckKnowsEverySettingTheProgramReads)
{
    const ProgramSettings &s = program_settings();
    // The global table is swapped for the engine's while the checks run and put back at the end.
    // Use only EXPECT in between: a failing ASSERT would return early and leave the engine's table
    // in place for later tests.
    HarnessTable before = harness_table;
    harness_table = engine_setup_table();
    std::string problem;
    for (const std::string &name : s.names) {
        // The value "x" is wrong for many settings, but that doesn't matter: only the answer that
        // the name is unknown counts as a failure.
        std::string line = "*" + name + ": x";
        EXPECT_NE(config_setting_check(line.c_str(), &problem, 1), CONFIG_SETTING_UNKNOWN)
            << name << ": " << problem;
    }
    // The other direction: "fps" is the name of an option, while the setting behind it is doFPS,
    // so the check has to refuse it and suggest the right name.
    EXPECT_EQ(config_setting_check("*fps: on", &problem, 1), CONFIG_SETTING_UNKNOWN);
    EXPECT_EQ(problem, "no setting fps (did you mean doFPS?)");
    harness_table = before;
}

TEST(ManPage, EveryEnvironmentVariableReadHasAnEntry)
{
    const ProgramSettings &s = program_settings();
    ASSERT_FALSE(s.environment.empty());
    std::vector<std::string> tags = section_tags(man_page_read(), "ENVIRONMENT");
    // The tag has to be the variable's name and no more, because whole tags are compared. Each
    // variable therefore needs a .TP or .TQ line of its own.
    for (const std::string &name : s.environment)
        EXPECT_NE(std::find(tags.begin(), tags.end(), name), tags.end())
            << "no ENVIRONMENT entry for " << name;
}

TEST(ManPage, NamesEveryEngineOfTheCatalogueAndTheVersion)
{
    ManPage page = man_page_read();
    std::string options;
    // The section is joined into one text so that an engine may be named anywhere in it, in the
    // catalogue or in running text.
    for (const std::string &line : page.sections["OPTIONS"])
        options += roff_line_text(line) + "\n";
    for (const EngineType &type : engine_types)
        EXPECT_NE(options.find(type.name), std::string::npos) << type.name;
    // The version macro is a string literal that the compiler joins to its neighbours. The quotes
    // are part of the search, so the title must hold exactly this name and version.
    EXPECT_NE(page.header.find("\"Vellumbra " VELLUMBRA_VERSION "\""), std::string::npos)
        << page.header;
}

// A DIAGNOSTICS tag as a pattern of the lines it stands for: its words in
// italics stand for any text.
static std::regex tag_pattern(const std::string &line)
{
    // Expects a macro line; both callers check for the leading dot first. For `.BI "engine: can't
    // parse color " name "; using black."` the second argument is italic, and the pattern becomes
    // "engine: can't parse color .+; using black\.".
    size_t blank = line.find(' ');
    std::string macro = line.substr(1, blank == std::string::npos ? std::string::npos : blank - 1);
    std::vector<std::string> args =
        macro_args(blank == std::string::npos ? "" : line.substr(blank + 1));
    // These macros set all their words in one font, so the words are joined into a single argument
    // with the blanks they print. The alternating macros keep theirs apart, as the position
    // decides the font.
    if (macro == "B" || macro == "I") {
        std::string joined;
        for (size_t i = 0; i < args.size(); i++)
            joined += (i ? " " : "") + args[i];
        args = {joined};
    }
    std::string pattern;
    for (size_t i = 0; i < args.size(); i++) {
        // In .BI and .RI the odd positions, counted from 0, are italic; in .IB and .IR the even
        // ones. Only the macro decides: an "\fI" inside an argument is dropped by roff_unescape
        // and its words are then taken literally.
        bool italic = macro == "I" || ((macro == "BI" || macro == "RI") && i % 2 == 1) ||
                      ((macro == "IB" || macro == "IR") && i % 2 == 0);
        if (italic) {
            // At least one character has to stand here, so a line with nothing in the variable
            // place doesn't match.
            pattern += ".+";
            continue;
        }
        for (char c : roff_unescape(args[i])) {
            // Characters with a meaning in a regular expression are escaped, or the parentheses
            // and dots in the messages would match the wrong text.
            if (strchr(".^$|()[]{}*+?\\", c))
                pattern += '\\';
            pattern += c;
        }
    }
    return std::regex(pattern);
}

static std::vector<std::regex> diagnostic_patterns(const ManPage &page)
{
    std::vector<std::regex> patterns;
    // at() throws if the section is missing, which fails the test. Tags written as plain text,
    // without a font macro, give no pattern and are passed over.
    const std::vector<std::string> &lines = page.sections.at("DIAGNOSTICS");
    for (size_t i = 0; i + 1 < lines.size(); i++)
        if ((lines[i] == ".TP" || lines[i] == ".TQ") && lines[i + 1].rfind(".", 0) == 0)
            patterns.push_back(tag_pattern(lines[i + 1]));
    return patterns;
}

// Lines as the program prints them; the tests of the behaviour behind each
// pin its exact form.
TEST(ManPage, DiagnosticsListTheLinesThatEndsFloodsAndBadFilesBring)
{
    // Each string is one whole line of output, as the patterns must match from start to end.
    // Names, numbers and paths in them are examples; they may change only where the page has
    // italics.
    const char *printed[] = {
        "engine: unknown ClientMessage FLOOD_ONE received!",
        "engine: unknown ClientMessage WM_PROTOCOLS[WM_TAKE_FOCUS] received!",
        "engine: ... 19999 more like it",
        "engine: geometry 0x0 has a zero width or height; using 1280x720",
        "engine: geometry 0x300+5+5 has a zero width or height; using 1280x300+5+5",
        "engine: windowID must be an integer, not -2147483648.",
        "engine: window of 20000x20000 is larger than GL can draw (16384x16384); not drawing",
        "engine: window of 30720x17280 is larger than GL can draw (16384x16384); drawing at "
        "16384x9216",
        "engine: geometry 65536x100 has a width or height out of range; using 1280x100",
        "engine: window 0x400001 is InputOnly; it can't be drawn in",
        "engine: virtual root 0x400001 is InputOnly; it can't be drawn in",
        "X connection to :8 broken (explicit kill or server shutdown).",
        // A full standard error, bogus virtual roots and resource files,
        // silent compositors, settings that cannot be used.
        "engine: 3 lines lost: standard error was full",
        "engine: virtual root 0x7ffff0 is not a window; using the root",
        "engine: resource file /tmp/resources/fifo is not a regular file; skipped",
        "engine: can't parse color nosuchcolor; using black.",
        "engine: no answer from Wayland display wl-peer within 10 seconds",
        "engine: can't open Wayland display no-such-display",
        "engine: lost the connection to Wayland display wl-engine-test",
        "engine: Wayland protocol error 3 on xdg_surface@9",
        "engine: garbled message from Wayland display wl-engine-test",
        "engine: -layer needs a compositor with the layer shell (zwlr_layer_shell_v1)",
        "engine: layer must be background, bottom, top or overlay, not sideways.",
        "engine: -output is only used with -layer; ignored",
        // The toolkit's own, in their forms.
        "Warning: Color name \"nosuchcolor\" is not defined",
        "Warning: Cannot convert string \"abc\" to type Dimension",
        "Warning: Cannot convert string \"abc\" to type Int",
        "Warning: Cannot convert string \"maybe\" to type Boolean",
        "Warning: Shell widget \"engine\" has an invalid geometry specification: \"garbage\"",
        "Error: Can't open display: :999",
        "engine: option -engine needs a value",
        "engine: option -xrm needs a value",
        "engine: option -root takes no value: give -root, not --root=1",
        "engine: did you mean porsche_911?",
        "engine: did you mean subaru_xt or jaguar_xke?",
        "engine: engine type \"bmw\" could be bmw_m3 or bmw_m5; give more of the name",
        "engine: neither DISPLAY nor WAYLAND_DISPLAY is set: run it in an X11 or Wayland session "
        "(or give -display), or in a private one with scripts/run",
        "engine: DISPLAY is not set for X11: give -display, or leave out -x11 and the X11-only "
        "options to draw on Wayland display wayland-1",
        "engine: no EGL driver: Mesa's software driver (swrast_dri.so, llvmpipe) is not in "
        "/usr/lib/x86_64-linux-gnu/dri; install the Debian package libgl1-mesa-dri",
        "engine: ignoring `-layer' on X11: it works on Wayland only.",
        "engine: ignoring `-window-id' on Wayland: it works on X11 only.",
        "engine: ignoring `-layer' in a snapshot: it works on Wayland only.",
        "engine: can't write the snapshot to /tmp: Is a directory",
        "engine: no output named NOPE yet; waiting for one (outputs: HEADLESS-1, HEADLESS-2)",
        "engine: no output named NOPE yet; waiting for one (outputs: none)",
        "engine: /home/u/.config/engine/config:3: not a resource line: delay 1000",
        "engine: /home/u/.config/engine/config: 3 more lines that are not resource lines",
        "engine: /home/u/.config/engine/config:2: not UTF-8 text; not read",
        "engine: /home/u/.config/engine/config:1: holds a NUL byte; not read",
        "engine: /home/u/.config/engine/config: not a regular file; not read",
        "engine: /home/u/.config/engine/config: longer than 262144 bytes; not read",
        "engine: /home/u/.config/engine/config: Permission denied; not read",
        // The rests, as they begin and end.
        "engine: resting: on battery",
        "engine: resting: power saver",
        "engine: resting: display off",
        "engine: drawing at a third of the rate: on battery",
        "engine: drawing at a third of the rate: power saver",
        "engine: drawing again",
    };
    std::vector<std::regex> patterns = diagnostic_patterns(man_page_read());
    ASSERT_FALSE(patterns.empty());
    for (const char *line : printed) {
        bool listed = false;
        // One matching entry is enough, and several may match the same line.
        for (const std::regex &pattern : patterns)
            listed = listed || std::regex_match(line, pattern);
        EXPECT_TRUE(listed) << "no DIAGNOSTICS entry for: " << line;
    }
}

// DIAGNOSTICS groups its entries by platform: each line is listed under the
// platform that prints it.
TEST(ManPage, DiagnosticsGroupedByPlatform)
{
    ManPage page = man_page_read();
    const std::vector<std::string> &lines = page.sections.at("DIAGNOSTICS");
    std::map<std::string, std::vector<std::regex>> groups;
    // Entries before the first .SS are filed under the empty name, which none of the expected
    // lines uses.
    std::string group;
    for (size_t i = 0; i + 1 < lines.size(); i++) {
        if (lines[i].rfind(".SS ", 0) == 0)
            group = roff_line_text(lines[i]);
        else if ((lines[i] == ".TP" || lines[i] == ".TQ") && lines[i + 1].rfind(".", 0) == 0)
            groups[group].push_back(tag_pattern(lines[i + 1]));
    }
    // The group has to equal the printed .SS title exactly. The two "can't parse color" lines show
    // how fine the distinction is: the one with a semicolon belongs to both platforms, the one
    // with a colon to X11.
    const struct {
        const char *group;
        const char *line;
    } printed[] = {
        {"On both platforms", "engine: 3 lines lost: standard error was full"},
        {"On both platforms", "engine: resource file /tmp/r/fifo is not a regular file; skipped"},
        {"On both platforms", "engine: can't parse color nosuchcolor; using black."},
        {"On both platforms", "engine: delay must be an integer, not 7x."},
        {"On both platforms", "engine: option -list takes no value: give -list, not -list=1"},
        {"On both platforms", "engine: did you mean bmw_m3 or bmw_m5?"},
        {"On both platforms", "engine: resting: display off"},
        {"On both platforms", "engine: drawing at a third of the rate: power saver"},
        {"On X11", "engine: no EGL driver: Mesa's software driver (swrast_dri.so, llvmpipe) is "
                   "not in /tmp/dri; install the Debian package libgl1-mesa-dri"},
        {"On X11", "engine: virtual root 0x0 is not a window; using the root"},
        {"On X11", "engine: unknown ClientMessage FLOOD_ONE received!"},
        {"On X11", "engine: can't parse color nosuchcolor: using black."},
        {"On Wayland", "engine: no answer from Wayland display wayland-0 within 10 seconds"},
        {"On Wayland", "engine: can't open Wayland display wayland-0"},
        {"On Wayland", "engine: garbled message from Wayland display wayland-0"},
        {"On Wayland", "engine: -output is only used with -layer; ignored"},
        {"On Wayland", "engine: no output named DP-1 yet; waiting for one (outputs: none)"},
        {"On both platforms", "engine: ignoring `-snapshot-at' on X11: it works with -snapshot only."},
        {"In a snapshot", "engine: can't write the snapshot to /dev/full: No space left on device"},
        {"In a snapshot", "engine: -snapshot needs a file name"},
        {"In a snapshot", "engine: snapshotFrame must be a frame from 1 to 1000000, not 0."},
        {"In a snapshot", "engine: -snapshot-at needs a delay above 0; use -snapshot-frame"},
        {"In a snapshot", "engine: -snapshot-at 9 is more than 1000000 frames at a delay of 1"},
        {"In a snapshot",
         "engine: window of 20000x20000 is larger than GL can draw (16384x16384); not drawing"},
        {"The X libraries' own lines (X11)", "Warning: Color name \"x\" is not defined"},
        {"The X libraries' own lines (X11)", "Error: Can't open display: :9"},
        {"The X libraries' own lines (X11)",
         "X connection to :8 broken (explicit kill or server shutdown)."},
    };
    for (const auto &p : printed) {
        bool listed = false;
        // Looking up a heading the page doesn't have creates an empty group, so the failure
        // reports 0 entries. Only the line's own group is searched; whether it is listed under
        // another as well is not checked.
        for (const std::regex &pattern : groups[p.group])
            listed = listed || std::regex_match(p.line, pattern);
        EXPECT_TRUE(listed) << "not under \"" << p.group << "\" (" << groups[p.group].size()
                            << " entries): " << p.line;
    }
}

// The text of the EXIT STATUS entry for a status.
static std::string exit_status_entry(const ManPage &page, const std::string &status)
{
    // Collects the text after the tag up to the next .TP or .PP. The lines are joined with blanks,
    // so a phrase that the page wraps over two lines is still found. A status without an entry
    // gives an empty string.
    const std::vector<std::string> &lines = page.sections.at("EXIT STATUS");
    std::string text;
    for (size_t i = 0; i + 1 < lines.size(); i++) {
        if (lines[i] != ".TP" || roff_line_text(lines[i + 1]) != status)
            continue;
        for (size_t j = i + 2; j < lines.size() && lines[j] != ".TP" && lines[j] != ".PP"; j++)
            text += roff_line_text(lines[j]) + " ";
    }
    return text;
}

TEST(ManPage, ExitStatusOneNamesALostConnection)
{
    std::string one = exit_status_entry(man_page_read(), "1");
    EXPECT_NE(one.find("a lost X connection"), std::string::npos) << one;
    EXPECT_NE(one.find("(X connection to ... broken)"), std::string::npos) << one;
}

TEST(ManPage, RendersWithoutWarnings)
{
    // "-ww" turns on all of groff's warnings and "-z" suppresses the formatted output. A warning
    // alone may leave the exit status at 0, so standard error has to be empty too.
    RunResult r = run_program({"groff", "-man", "-ww", "-z", page_path});
    ASSERT_NE(r.exit_status, 127) << "groff is missing: scripts/setup installs groff-base";
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
}

// The program, its page, the desktop entry, its icon, the AppStream
// metadata, the user unit and the shells' completion files, all under the
// prefix given at install time, which the entry and the unit name the
// program by; --strip strips the program.
TEST(Install, PutsItsFilesUnderThePrefixAndNothingElse)
{
    // Installs from the build tree that holds the tested program. The script checked next is the
    // one CMake generates there for installing, so without it the command can't work.
    std::string build = fs::path(engine_binary()).parent_path().string();
    ASSERT_TRUE(fs::exists(build + "/cmake_install.cmake")) << build;
    struct Case {
        std::vector<std::string> extra;
        bool stripped;
    } cases[] = {{{}, false}, {{"--strip"}, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stripped ? "--strip" : "plain");
        // mkdtemp writes the directory's name over the X's, so this has to be a writable array,
        // and one made anew for each case.
        char dir[] = "/tmp/engine-install-XXXXXX";
        ASSERT_TRUE(mkdtemp(dir));
        RunOptions options;
        // CMake puts DESTDIR in front of the prefix when it copies: /opt/vellumbra/bin/engine
        // lands in the temporary directory under opt/vellumbra/bin/engine. The texts inside the
        // installed files must still name /opt/vellumbra alone.
        options.env = {std::string("DESTDIR=") + dir};
        options.timeout = 120;
        std::vector<std::string> command = {"cmake", "--install", build, "--prefix", "/opt/vellumbra"};
        command.insert(command.end(), c.extra.begin(), c.extra.end());
        RunResult r = run_program(command, options);
        EXPECT_EQ(r.exit_status, 0) << r.out << r.err;

        std::set<std::string> installed;
        // Paths are taken relative to the temporary directory, so files placed outside the prefix
        // but under DESTDIR show up in the list too.
        for (const fs::directory_entry &e : fs::recursive_directory_iterator(dir))
            if (!e.is_directory())
                installed.insert(fs::relative(e.path(), dir).string());
        // One comparison finds both missing and extra files. The expected names have to stay in
        // the set's sorted order, so a newly installed file goes in at its sorted place, not at
        // the end.
        EXPECT_EQ(join(installed),
                  "opt/vellumbra/bin/engine "
                  "opt/vellumbra/lib/systemd/user/engine-background.service "
                  "opt/vellumbra/share/applications/org.example.vellumbra.engine.desktop "
                  "opt/vellumbra/share/bash-completion/completions/engine "
                  "opt/vellumbra/share/fish/vendor_completions.d/engine.fish "
                  "opt/vellumbra/share/icons/hicolor/256x256/apps/org.example.vellumbra.engine.png "
                  "opt/vellumbra/share/man/man6/engine.6 "
                  "opt/vellumbra/share/metainfo/org.example.vellumbra.engine.metainfo.xml "
                  "opt/vellumbra/share/zsh/vendor-completions/_engine");
        EXPECT_EQ(read_file(std::string(dir) + "/opt/vellumbra/share/man/man6/engine.6"),
                  read_file(page_path));
        std::string program = std::string(dir) + "/opt/vellumbra/bin/engine";
        EXPECT_EQ(access(program.c_str(), X_OK), 0);

        std::string entry = read_file(std::string(dir) +
                                      "/opt/vellumbra/share/applications/org.example.vellumbra.engine.desktop");
        // The newlines on both sides make this match a whole line, so a longer path or extra
        // arguments would fail.
        EXPECT_NE(entry.find("\nTryExec=/opt/vellumbra/bin/engine\n"), std::string::npos) << entry;
        EXPECT_NE(entry.find("\nIcon=org.example.vellumbra.engine\n"), std::string::npos) << entry;
        EXPECT_NE(entry.find("\nExec=/opt/vellumbra/bin/engine -fullscreen -dismiss\n"), std::string::npos)
            << entry;
        std::string unit =
            read_file(std::string(dir) + "/opt/vellumbra/lib/systemd/user/engine-background.service");
        EXPECT_NE(unit.find("\nExecStart=/opt/vellumbra/bin/engine -layer bottom\n"),
                  std::string::npos)
            << unit;

        // What `file` says of the program: "..., stripped" or "..., not stripped".
        RunResult kind = run_program({"file", "-b", program});
        ASSERT_EQ(kind.exit_status, 0) << "file is missing: scripts/setup installs it";
        // ", stripped" does not occur within ", not stripped", so the two searches can't be
        // confused. Both results are checked below, so output with neither phrase fails in either
        // case.
        bool not_stripped = kind.out.find(", not stripped") != std::string::npos;
        bool stripped = !not_stripped && kind.out.find(", stripped") != std::string::npos;
        EXPECT_EQ(stripped, c.stripped) << kind.out;
        EXPECT_EQ(not_stripped, !c.stripped) << kind.out;
        fs::remove_all(dir);
    }
}
