// The configuration file's pieces on plain values: where it is, which lines
// are resource lines, what a text gives and what it reports, and what the
// read does with files that are missing, empty, not regular, unreadable, too
// long or not UTF-8.
#include <gtest/gtest.h>

#include <X11/Xresource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/config_check.h"
#include "common/config_file.h"
#include "common/harness.h"
#include "support/compositor.h"

// This program drives no mode.
HarnessTable harness_table = {};

namespace {

// Looks a resource up and gives its text, or "(absent)" for a null database, a failed lookup or a
// null value address. The name is passed as the class too, so an entry written with a class, such
// as Engine.move, is not found through here; such lookups have to call XrmGetResource with a class
// of their own.
std::string value_of(XrmDatabase database, const char *name)
{
    // XrmGetResource needs somewhere to put the type, but nothing here reads it.
    char *type = nullptr;
    XrmValue value;
    if (!database || !XrmGetResource(database, name, name, &type, &value) || !value.addr)
        return "(absent)";
    // The size of a value stored from a line counts its ending NUL, so strnlen drops that byte and
    // still never reads past the size.
    return std::string(value.addr, strnlen(value.addr, value.size));
}

// Replaces the whole file at the path with these bytes. The stream closes when the function
// returns, so a read that follows sees the full text.
void write_file(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

}   // namespace

// An absolute first directory wins and gets /engine/config added. When it is unset, empty or
// relative, as "conf" and "./conf" are, the home directory with /.config/engine/config is used
// instead. With no usable home either, the path is empty.
TEST(ConfigFile, PathFollowsTheBaseDirectoryRules)
{
    struct Case {
        // Null stands for an unset variable and "" for one set to nothing; the cases expect both
        // to fall back to the home directory.
        const char *xdg;
        const char *home;
        const char *path;
    } cases[] = {
        {"/x/conf", "/home/u", "/x/conf/engine/config"},
        {nullptr, "/home/u", "/home/u/.config/engine/config"},
        {"", "/home/u", "/home/u/.config/engine/config"},
        {"conf", "/home/u", "/home/u/.config/engine/config"},
        {"./conf", "/home/u", "/home/u/.config/engine/config"},
        {"/x", nullptr, "/x/engine/config"},
        {nullptr, nullptr, ""},
        {"relative", "", ""},
    };
    for (const Case &c : cases) {
        // A std::string can't be made from a null pointer, so unset values get a printable word
        // before they are joined.
        SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " " + (c.home ? c.home : "(unset)"));
        EXPECT_EQ(config_file_path(c.xdg, c.home), c.path);
    }
}

// A resource line needs a colon, and before it a name whose last part is a real word:
// "engine.?.delay: 1" passes, while "engine.?: value" and "*: value" do not. The value may be
// empty, as in "*title:". Blanks may come before the name but not inside it, and only ! starts a
// comment, so a # line counts as bad.
TEST(ConfigFile, LineKinds)
{
    struct Case {
        const char *line;
        // NONE is for lines to pass over in silence, blank ones and comments; BAD is for lines
        // that hold something but can't be read as a resource.
        int kind;
    } cases[] = {
        {"*delay: 10000", CONFIG_LINE_RESOURCE},
        {"engine.delay:10000", CONFIG_LINE_RESOURCE},
        {"  \tEngine*titles :\ttrue", CONFIG_LINE_RESOURCE},
        {"engine.?.delay: 1", CONFIG_LINE_RESOURCE},
        {"*fps-top_2: x", CONFIG_LINE_RESOURCE},
        {"Xft.dpi: 144", CONFIG_LINE_RESOURCE},
        {"*title:", CONFIG_LINE_RESOURCE},
        {"**delay: 1", CONFIG_LINE_RESOURCE},
        {"", CONFIG_LINE_NONE},
        {" \t ", CONFIG_LINE_NONE},
        {"! a comment: with a colon", CONFIG_LINE_NONE},
        {"   ! indented comment", CONFIG_LINE_NONE},
        {"delay 10000", CONFIG_LINE_BAD},
        {"delay = 10000", CONFIG_LINE_BAD},
        {": value", CONFIG_LINE_BAD},
        {"*: value", CONFIG_LINE_BAD},
        {"engine.: value", CONFIG_LINE_BAD},
        {"engine.?: value", CONFIG_LINE_BAD},
        {"my delay: 1", CONFIG_LINE_BAD},
        {"#include \"other\"", CONFIG_LINE_BAD},
        {"# a shell comment", CONFIG_LINE_BAD},
        {"eng\xC3\xA9ne.delay: 1", CONFIG_LINE_BAD},
        {"[section]", CONFIG_LINE_BAD},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // The length goes along with the pointer and leaves out the ending NUL.
        EXPECT_EQ(config_line_kind(c.line, strlen(c.line)), c.kind);
    }
}

// What a text gives and what it says: the values looked up, the lines
// taken, and standard error.
TEST(ConfigFile, TextsAndTheirReports)
{
    // Thirteen bad lines, bad0 to bad12, are three more than the ten that get a report of their
    // own, so the closing count has something to count.
    std::string many_bad;
    for (int i = 0; i < 13; i++)
        many_bad += "bad" + std::to_string(i) + "\n";
    struct Case {
        const char *what;
        // A std::string, so that a text can hold a NUL. That case gives its length by hand: 10
        // bytes for the delay line and 11 for the one with the NUL make 21, and the length must be
        // changed along with the text.
        std::string text;
        // Counts lines accepted, not values that survive: two delay lines give 2 although one
        // hides the other. A text refused for its bytes gives 0, even when good lines came before
        // the bad byte.
        int taken;
        const char *delay;   // engine.delay as looked up
        const char *title;   // engine.title
        // The whole of standard error, compared exactly; an empty string means the parse must say
        // nothing.
        std::string err;
    } cases[] = {
        {"empty", "", 0, "(absent)", "(absent)", ""},
        {"two lines", "*delay: 5\nengine.title: T\n", 2, "5", "T", ""},
        {"no final newline", "*delay: 5", 1, "5", "(absent)", ""},
        {"comments and blanks", "! c\n\n   \n*delay: 7\n", 1, "7", "(absent)", ""},
        {"the later line wins", "*delay: 1\n*delay: 2\n", 2, "2", "(absent)", ""},
        {"the tighter binding wins", "engine.delay: 1\n*delay: 2\n", 2, "1", "(absent)", ""},
        {"a bad line among good ones", "*delay: 5\ndelay 6\n*title: T\n", 2, "5", "T",
         "engine: F:2: not a resource line: delay 6\n"},
        {"a continued line", "*title: a\\\nb\n*delay: 3\nbad\n", 2, "3", "ab",
         "engine: F:4: not a resource line: bad\n"},
        {"an escaped backslash ends the line", "*title: a\\\\\nbad\n", 1, "(absent)", "a\\",
         "engine: F:2: not a resource line: bad\n"},
        {"a continued bad line is named by its first line", "x\\\ny\n*delay: 4\n", 1, "4",
         "(absent)", "engine: F:1: not a resource line: xy\n"},
        {"control characters are shown escaped", "bad\x1b[2J\n", 0, "(absent)", "(absent)",
         "engine: F:1: not a resource line: bad\\x1b[2J\n"},
        {"a long bad line is cut",
         std::string(100, 'x') + "\n", 0, "(absent)", "(absent)",
         "engine: F:1: not a resource line: " + std::string(60, 'x') + "...\n"},
        {"UTF-8 values", "*title: caf\xC3\xA9 \xE2\x82\xAC\n", 1, "(absent)",
         "caf\xC3\xA9 \xE2\x82\xAC", ""},
        {"not UTF-8", "*delay: 5\n*title: caf\xE9\n", 0, "(absent)", "(absent)",
         "engine: F:2: not UTF-8 text; not read\n"},
        {"an overlong form", "*title: \xC0\xAF\n", 0, "(absent)", "(absent)",
         "engine: F:1: not UTF-8 text; not read\n"},
        {"a surrogate", "*delay: 1\n\n*title: \xED\xA0\x80\n", 0, "(absent)", "(absent)",
         "engine: F:3: not UTF-8 text; not read\n"},
        {"a cut sequence at the end", "*title: \xE2\x82", 0, "(absent)", "(absent)",
         "engine: F:1: not UTF-8 text; not read\n"},
        {"a NUL byte", std::string("*delay: 5\n*ti\0tle: x\n", 21), 0, "(absent)", "(absent)",
         "engine: F:2: holds a NUL byte; not read\n"},
        {"CRLF line ends", "*delay: 5\r\n*title: T\r\n", 2, "5", "T", ""},
        {"a bad line between CRLF ends", "*delay: 5\r\nbad\r\n*title: T", 2, "5", "T",
         "engine: F:2: not a resource line: bad\n"},
        {"a value that would end in a carriage return", "*title: true\r\n", 1, "(absent)", "true",
         ""},
        {"lone CR line ends", "*delay: 5\r*title: T\r", 2, "5", "T", ""},
        {"a bad line between lone CR ends", "*delay: 5\r\rbad\r*title: T\r", 2, "5", "T",
         "engine: F:3: not a resource line: bad\n"},
        {"a continued line before CRLF", "*title: a\\\r\nb\r\n*delay: 3\r\n", 2, "3", "ab", ""},
        {"mixed line ends", "*delay: 5\r\n\rbad\n*title: T\r", 2, "5", "T",
         "engine: F:3: not a resource line: bad\n"},
        {"many bad lines", many_bad + "*delay: 9\n", 1, "9", "(absent)",
         [&] {
             std::string e;
             for (int i = 0; i < 10; i++)
                 e += "engine: F:" + std::to_string(i + 1) + ": not a resource line: bad" +
                      std::to_string(i) + "\n";
             // The closing line has no line number, as it stands for several lines: 13 bad ones
             // less 10 reported leaves 3. The good delay line after them is still taken, so
             // reaching the limit ends the reports and not the parsing.
             return e + "engine: F: 3 more lines that are not resource lines\n";
         }()},
    };
    // Xlib's resource manager has to be initialized before its other functions are used.
    XrmInitialize();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from no database, so a value can't carry over from the case before and
        // hide a line that was not taken.
        XrmDatabase database = nullptr;
        // Only the parse runs while standard error is captured. The capture must be ended before
        // the next one starts, as googletest allows one at a time.
        testing::internal::CaptureStderr();
        // "F" takes the place of a file name in the reports. The size is passed because the text
        // may hold a NUL, where a C string would end early.
        int taken = config_text_parse("F", c.text.data(), c.text.size(), &database);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(value_of(database, "engine.delay"), c.delay);
        EXPECT_EQ(value_of(database, "engine.title"), c.title);
        // The database belongs to the test once the parse returns, and it may still be null here.
        if (database)
            XrmDestroyDatabase(database);
    }
}

// Files a user may have where the configuration file should be: each gives
// at most one line, and never a wait or a crash.
TEST(ConfigFile, FilesThatAreNotConfigurations)
{
    std::string dir = temp_dir();
    std::string path = dir + "/config";
    // Each replacement puts 10 bytes over 10, so the size stays at 11 MiB. The first line alone
    // would set delay to 1, so finding it absent shows that no leading part of an overlong file is
    // used.
    std::string big(11 * 1024 * 1024, 'x');
    for (size_t i = 0; i < big.size(); i += 64)
        big.replace(i, 10, "*delay: 1\n");
    // The FIFO would block a plain open for reading, as it has no writer, and /dev/zero would
    // never reach an end. /proc/self/mem passes as a regular file but fails when read at its
    // start, which brings out the read error. The length limit is tried on both sides: a 10-byte
    // line plus the maximum less 10 newlines just fits, and one more newline does not.
    struct Case {
        const char *what;
        // Run only when the case's turn comes, since the cases share one path and would otherwise
        // overwrite each other. It captures by reference, so path, dir and big must outlive the
        // table.
        std::function<void()> make;
        const char *delay;
        std::string err;
    } cases[] = {
        {"missing", [&] {}, "(absent)", ""},
        {"empty", [&] { write_file(path, ""); }, "(absent)", ""},
        {"a directory", [&] { mkdir(path.c_str(), 0700); }, "(absent)",
         "engine: " + path + ": not a regular file; not read\n"},
        {"a FIFO with no writer", [&] { mkfifo(path.c_str(), 0600); }, "(absent)",
         "engine: " + path + ": not a regular file; not read\n"},
        {"a device", [&] { symlink("/dev/zero", path.c_str()); }, "(absent)",
         "engine: " + path + ": not a regular file; not read\n"},
        {"unreadable", [&] { symlink("/proc/self/mem", path.c_str()); }, "(absent)",
         "engine: " + path + ": Input/output error; not read\n"},
        {"under a file, not a folder", [&] { write_file(dir + "/file", ""); }, "(absent)",
         "engine: " + dir + "/file/config: Not a directory; not read\n"},
        {"10 MB long", [&] { write_file(path, big); }, "(absent)",
         "engine: " + path + ": longer than 262144 bytes; not read\n"},
        {"just short enough",
         [&] { write_file(path, "*delay: 8\n" + std::string(CONFIG_FILE_BYTES_MAX - 10, '\n')); },
         "8", ""},
        {"one byte too long",
         [&] { write_file(path, "*delay: 8\n" + std::string(CONFIG_FILE_BYTES_MAX - 9, '\n')); },
         "(absent)", "engine: " + path + ": longer than 262144 bytes; not read\n"},
        {"invalid UTF-8", [&] { write_file(path, "*delay: 3\n\xff\xfe\n"); }, "(absent)",
         "engine: " + path + ":2: not UTF-8 text; not read\n"},
        {"a good file", [&] { write_file(path, "! mine\n*delay: 3\n"); }, "3", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // This one case reads below a regular file named "file", so that a parent in the path is
        // no directory. It is picked by its label: changing the label in the table without
        // changing it here would make the case read the usual path.
        std::string read_path = std::string(c.what) == "under a file, not a folder"
                                    ? dir + "/file/config"
                                    : path;
        c.make();
        testing::internal::CaptureStderr();
        // The result may be null, which value_of reports as "(absent)"; otherwise the test has to
        // destroy it.
        XrmDatabase database = config_file_read(read_path.c_str());
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(value_of(database, "engine.delay"), c.delay);
        if (database)
            XrmDestroyDatabase(database);
        // The path must be free again before the next case, or its mkdir, mkfifo or symlink would
        // fail. unlink removes a file, a FIFO or a link without touching the link's target, and
        // rmdir removes the directory case. Calls that find nothing to remove fail harmlessly, so
        // their results are ignored.
        unlink(path.c_str());
        rmdir(path.c_str());
        unlink((dir + "/file").c_str());
    }
    // Works only on an empty directory, so it relies on the cleanup after each case.
    rmdir(dir.c_str());
}

// A copy holds every entry with its binding, and stays when the original
// goes.
TEST(ConfigFile, DatabaseCopy)
{
    XrmInitialize();
    XrmDatabase original = nullptr;
    // The lines mix loose and tight bindings, a ? wildcard, a class in place of the program's
    // name, a deep name and a value with a space, so a copy that lost one of these would fail a
    // lookup below.
    const char *lines[] = {"*delay: 1", "engine.title: T", "engine*?.x: y", "Engine.move: False",
                           "engine.a.b.c: deep", "*titleFont: sans 18"};
    for (const char *line : lines)
        XrmPutLineResource(&original, line);
    XrmDatabase copy = config_database_copy(original);
    // Destroyed before the lookups on purpose: a copy that still pointed into the original's
    // memory could not be relied on after this.
    XrmDestroyDatabase(original);
    // Stops the test here on null, since the lookups and the destroy below need a real database.
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(value_of(copy, "engine.delay"), "1");
    EXPECT_EQ(value_of(copy, "engine.title"), "T");
    // Matches "engine*?.x": the * takes q, the ? takes exactly one part, r, and x follows tightly.
    // It finds y only if the copy kept both the wildcard and the bindings.
    EXPECT_EQ(value_of(copy, "engine.q.r.x"), "y");
    EXPECT_EQ(value_of(copy, "engine.a.b.c"), "deep");
    EXPECT_EQ(value_of(copy, "engine.titleFont"), "sans 18");
    char *type = nullptr;
    XrmValue value;
    // The entry was written as Engine.move, so it matches through the class of the first part.
    // value_of would pass "engine" as the class and miss it.
    EXPECT_TRUE(XrmGetResource(copy, "engine.move", "Engine.Move", &type, &value));
    XrmDestroyDatabase(copy);
    EXPECT_EQ(config_database_copy(nullptr), nullptr);
}

// Lines for the program's settings, each with what it says and the value it
// leaves: a setting the program does not read, or a value its setting
// can't take, is reported and left out, so the value is what the lines
// before gave; other programs' lines pass as they are.
TEST(ConfigFile, SettingLinesMessagesAndValues)
{
    // As the engine mode's setup names its variables.
    config_setting_add("titles", "Titles", SETTING_BOOL);
    // With spin known, the typo spon is one letter from both span and spin, which the case with
    // two suggestions needs.
    config_setting_add("spin", "Spin", SETTING_BOOL);
    // Both long texts check that a report stays short: the key and the value are each cut to 200
    // characters followed by "...". The value of 100,000 nines is also far beyond an int, so it is
    // refused as well as cut.
    std::string long_key = "*" + std::string(10000, 'k') + ": 1\n";
    std::string huge_value = "*delay: " + std::string(100000, '9') + "\n";
    // A refused line must leave the earlier value standing: "*delay: 5" then "*delay: fast" still
    // finds 5. An accepted value keeps its own spelling, so 0x10 and Pause are found as written.
    // In reports, control characters are escaped, and a refused boolean is shown in lower case
    // without its trailing blanks, so "Maybe  " appears as maybe.
    struct Case {
        const char *what;
        std::string text;
        const char *name;    // looked up, with the class
        // The class matters for lines that use one: "*Usecs: 11" reaches engine.delay only because
        // the lookup gives Engine.Usecs as its class.
        const char *cls;
        const char *value;   // what the lookup finds
        std::string err;
    } cases[] = {
        {"an integer", "*delay: 20000\n", "engine.delay", "Engine.Usecs", "20000", ""},
        {"not an integer", "*delay: fast\n", "engine.delay", "Engine.Usecs", "(absent)",
         "engine: F:1: delay must be an integer, not fast; line ignored\n"},
        {"a bad value keeps the one before", "*delay: 5\n*delay: fast\n", "engine.delay",
         "Engine.Usecs", "5", "engine: F:2: delay must be an integer, not fast; line ignored\n"},
        {"a number beyond int", "*delay: 4294967296\n", "engine.delay", "Engine.Usecs", "(absent)",
         "engine: F:1: delay must be an integer, not 4294967296; line ignored\n"},
        {"hexadecimal", "*delay: 0x10\n", "engine.delay", "Engine.Usecs", "0x10", ""},
        {"a power action", "*onBattery: Pause\n", "engine.onBattery", "Engine.OnBattery", "Pause",
         ""},
        {"not a power action", "*onPowerSaver: fast\n", "engine.onPowerSaver",
         "Engine.OnPowerSaver", "(absent)",
         "engine: F:1: onPowerSaver must be run, slow or pause, not fast; line ignored\n"},
        {"a boolean", "*titles: Yes\n", "engine.titles", "Engine.Titles", "Yes", ""},
        {"not a boolean, shown as the getter shows it", "*titles: Maybe  \n", "engine.titles",
         "Engine.Titles", "(absent)", "engine: F:1: titles must be boolean, not maybe; line ignored\n"},
        {"not a float", "*delta3d: 1.5x\n", "engine.delta3d", "Engine.Float", "(absent)",
         "engine: F:1: delta3d must be a float, not 1.5x; line ignored\n"},
        {"an empty number", "*delay:\n", "engine.delay", "Engine.Usecs", "(absent)",
         "engine: F:1: delay must be an integer, not ; line ignored\n"},
        {"any text for a text setting", "*title: \\\\ anything\n", "engine.title", "Engine.Title",
         "\\ anything", ""},
        {"the program's class", "Engine*delay: 7\n", "engine.delay", "Engine.Usecs", "7", ""},
        {"the program's name, tight", "engine.delay: 8\n", "engine.delay", "Engine.Usecs", "8", ""},
        {"any program", "?.delay: 9\n", "engine.delay", "Engine.Usecs", "9", ""},
        {"a setting's class", "*Usecs: 11\n", "engine.delay", "Engine.Usecs", "11", ""},
        {"a setting's class, a bad value", "*Usecs: soon\n", "engine.delay", "Engine.Usecs",
         "(absent)", "engine: F:1: Usecs must be an integer, not soon; line ignored\n"},
        {"a typo", "*titels: true\n", "engine.titels", "Engine.Titels", "(absent)",
         "engine: F:1: no setting titels (did you mean titles?)\n"},
        {"a word of a setting", "*fps: true\n", "engine.fps", "Engine.Fps", "(absent)",
         "engine: F:1: no setting fps (did you mean doFPS?)\n"},
        {"the wrong case", "*fpstop: true\n", "engine.fpstop", "Engine.Fpstop", "(absent)",
         "engine: F:1: no setting fpstop (did you mean fpsTop?)\n"},
        {"two as near", "*spon: true\n", "engine.spon", "Engine.Spon", "(absent)",
         "engine: F:1: no setting spon (did you mean span or spin?)\n"},
        {"nothing near", "*zzzqqqxxx: 1\n", "engine.zzzqqqxxx", "Engine.Zzzqqqxxx", "(absent)",
         "engine: F:1: no setting zzzqqqxxx\n"},
        {"a typo under the program's name", "engine.dleay: 5\n", "engine.dleay", "Engine.Dleay",
         "(absent)", "engine: F:1: no setting dleay (did you mean delay?)\n"},
        {"another program's line", "OtherProgram*foo: x\n", "OtherProgram.foo", "OtherProgram.Foo",
         "x", ""},
        {"another program's setting of a name we read", "XTerm*delay: fast\n", "XTerm.delay",
         "XTerm.Usecs", "fast", ""},
        {"Xft's resolution", "Xft.dpi: 144\n", "Xft.dpi", "Xft.Dpi", "144", ""},
        {"a key of 10,000 characters", long_key, "engine.delay", "Engine.Usecs", "(absent)",
         "engine: F:1: no setting " + std::string(200, 'k') + "...\n"},
        {"a huge value", huge_value, "engine.delay", "Engine.Usecs", "(absent)",
         "engine: F:1: delay must be an integer, not " + std::string(200, '9') + "...; line ignored\n"},
        {"a control character in a value", "*delay: 1\x1b[2J\n", "engine.delay", "Engine.Usecs",
         "(absent)", "engine: F:1: delay must be an integer, not 1\\x1b[2J; line ignored\n"},
        {"an escaped newline in a value", "*delay: 1\\n2\n", "engine.delay", "Engine.Usecs",
         "(absent)", "engine: F:1: delay must be an integer, not 1\\n2; line ignored\n"},
        {"a control character in a name", "*de\x01lay: 1\n", "engine.delay", "Engine.Usecs",
         "(absent)", "engine: F:1: not a resource line: *de\\x01lay: 1\n"},
        {"no colon", "delay 5\n", "engine.delay", "Engine.Usecs", "(absent)",
         "engine: F:1: not a resource line: delay 5\n"},
        {"CRLF, as another system writes it", "*titles: true\r\n", "engine.titles", "Engine.Titles",
         "true", ""},
    };
    XrmInitialize();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        XrmDatabase database = nullptr;
        testing::internal::CaptureStderr();
        // The count of lines taken is not checked here; the lookup below shows whether the line
        // was kept.
        config_text_parse("F", c.text.data(), c.text.size(), &database);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, c.err);
        char *type = nullptr;
        XrmValue value;
        std::string found = "(absent)";
        // Looks up directly instead of through value_of, which would use the name as the class and
        // miss lines such as "*Usecs: 11" and "Engine*delay: 7".
        if (database && XrmGetResource(database, c.name, c.cls, &type, &value) && value.addr)
            found = std::string(value.addr, strnlen(value.addr, value.size));
        EXPECT_EQ(found, c.value);
        if (database)
            XrmDestroyDatabase(database);
    }
}

// Lines past the tenth of them are counted in one line.
TEST(ConfigFile, ManySettingsLeftOut)
{
    // Thirteen well-formed lines whose values delay can't take, slow0 to slow12, three past the
    // limit of ten single reports.
    std::string text;
    for (int i = 0; i < 13; i++)
        text += "*delay: slow" + std::to_string(i) + "\n";
    XrmInitialize();
    XrmDatabase database = nullptr;
    testing::internal::CaptureStderr();
    // A line left out for its value does not count as taken, though its form is that of a resource
    // line, so the result is 0.
    EXPECT_EQ(config_text_parse("F", text.data(), text.size(), &database), 0);
    std::string err = testing::internal::GetCapturedStderr();
    std::string expected;
    for (int i = 0; i < 10; i++)
        expected += "engine: F:" + std::to_string(i + 1) + ": delay must be an integer, not slow" +
                    std::to_string(i) + "; line ignored\n";
    // The wording differs from the closing count for lines that are not resource lines, so the two
    // kinds of trouble can be told apart.
    EXPECT_EQ(err, expected + "engine: F: 3 more lines with settings left out\n");
    if (database)
        XrmDestroyDatabase(database);
}

// A near name is found despite swapped letters (dealy), an extra letter (geometery), different
// case (DELAY, visualid) or only a part of the name given (fps). A name with nothing close enough,
// or an empty one, gives an empty string and not an arbitrary setting.
TEST(ConfigFile, NearestNames)
{
    struct Case {
        const char *name;
        // Written in the setting's own spelling, capitals included, so windowId has to give
        // windowID. No case expects titles or spin, the two names that another test adds.
        const char *nearest;
    } cases[] = {
        {"fps", "doFPS"},        {"DELAY", "delay"},   {"dealy", "delay"},
        {"geometery", "geometry"}, {"x", ""},          {"", ""},
        {"windowId", "windowID"}, {"visualid", "visualID"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(config_setting_nearest(c.name, strlen(c.name)), c.nearest);
    }
}
