// Titles in UTF-8: cut to 50 characters, never inside one, in the usage
// header and the window's names; _NET_WM_NAME and _NET_WM_ICON_NAME carry the
// text itself, WM_NAME and WM_ICON_NAME the text as Latin-1 STRING where it
// can be, COMPOUND_TEXT where it cannot. The tests run in the C locale.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "common/harness.h"
#include "common/startup.h"
#include "support/run.h"
#include "support/xclient.h"

namespace {

std::string repeated(const std::string &text, int times)
{
    std::string out;
    for (int i = 0; i < times; i++)
        out += text;
    return out;
}

const std::string e_acute = "\xc3\xa9";          // é, two bytes
const std::string euro = "\xe2\x82\xac";         // €, three bytes
const std::string car = "\xf0\x9f\x9a\x97";      // an automobile, four bytes

std::string tail()
{
    return std::string(": from the Vellumbra ") + VELLUMBRA_VERSION + " distribution (" +
           VELLUMBRA_RELEASE_DATE + ")";
}

TEST(Utf8Prefix, CountsCharactersNotBytes)
{
    const struct {
        std::string text;
        size_t characters;
        size_t bytes;
    } cases[] = {
        {"abc", 2, 2},
        {"abc", 5, 3},
        {e_acute + e_acute, 1, 2},
        {"a" + euro + "b", 2, 4},
        {car + car, 1, 4},
        {"", 3, 0},
        // A byte that starts no sequence, or a sequence cut short, is one
        // character of its own.
        {"\xff" "a", 1, 1},
        {"\xc3" "a", 1, 1},
        {"\xe2\x82" "a", 1, 1},
        {"\x80\x80", 1, 1},
        {"\xc3\xa9\xc3", 2, 3},
    };
    for (const auto &c : cases)
        EXPECT_EQ(utf8_prefix_bytes(c.text.c_str(), c.characters), c.bytes) << c.text;
}

TEST(Utf8Title, CutAtFiftyCharacters)
{
    const struct {
        std::string title;
        std::string shown;
    } cases[] = {
        {std::string(60, 't'), std::string(50, 't')},
        {"a" + repeated(e_acute, 30), "a" + repeated(e_acute, 30)},
        {"a" + repeated(e_acute, 60), "a" + repeated(e_acute, 49)},
        {repeated(euro, 51), repeated(euro, 50)},
        {repeated(car, 60), repeated(car, 50)},
    };
    for (const auto &c : cases) {
        title_text_build(c.title.c_str(), "Engine");
        // Even fifty four-byte characters leave room for the whole header.
        EXPECT_EQ(std::string(title_text), c.shown + ": Engine" + tail()) << c.title;
    }
}

TEST(Utf8Title, UsageHeaderEndsOnACharacter)
{
    // 61 bytes, 31 characters: all of it fits.
    std::string title = "a" + repeated(e_acute, 30);
    RunResult r = run_program(engine_command({"-title", title, "-help"}));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), title + ": Engine" + tail());

    title = repeated(euro, 70);
    r = run_program(engine_command({"-title", title, "-help"}));
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), repeated(euro, 50) + ": Engine" + tail());

    // The longest title there is, and the header after it whole.
    title = repeated(car, 60);
    r = run_program(engine_command({"-title", title, "-help"}));
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), repeated(car, 50) + ": Engine" + tail());
}

struct Property {
    std::string type;
    int format = 0;
    std::string bytes;
    bool present = false;
};

Property property_of(Display *dpy, Window window, const char *name)
{
    Property p;
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(dpy, window, XInternAtom(dpy, name, False), 0, 4096, False,
                           AnyPropertyType, &type, &format, &n, &after, &data) == Success &&
        type != None) {
        p.present = true;
        char *type_name = XGetAtomName(dpy, type);
        p.type = type_name ? type_name : "";
        XFree(type_name);
        p.format = format;
        if (format == 8 && data)
            p.bytes.assign(reinterpret_cast<char *>(data), n);
    }
    if (data)
        XFree(data);
    return p;
}

// The text of a STRING or COMPOUND_TEXT property, as UTF-8.
std::string decoded(Display *dpy, const Property &p)
{
    XTextProperty text;
    text.value = reinterpret_cast<unsigned char *>(const_cast<char *>(p.bytes.data()));
    text.encoding = XInternAtom(dpy, p.type.c_str(), False);
    text.format = p.format;
    text.nitems = p.bytes.size();
    char **list = nullptr;
    int count = 0;
    std::string out = "(no conversion)";
    if (Xutf8TextPropertyToTextList(dpy, &text, &list, &count) == Success && count == 1)
        out = list[0];
    if (list)
        XFreeStringList(list);
    return out;
}

struct TitleCase {
    const char *name;
    std::string title;
    std::string shown;      // the title's part of the window's name
    const char *old_type;   // of WM_NAME
};

void PrintTo(const TitleCase &c, std::ostream *out)
{
    *out << c.name;
}

class WindowTitle : public testing::TestWithParam<TitleCase> {};

TEST_P(WindowTitle, NamesInUtf8AndInTheOldEncodings)
{
    const TitleCase &c = GetParam();
    TolerantClient x;
    ASSERT_NE(x.dpy, nullptr);
    Process p;
    ASSERT_TRUE(p.start(engine_command({"-title", c.title, "-pair", "-geometry", "200x150"})));
    std::vector<Window> own = wait_for_windows_of_pid(x.dpy, p.pid(), 2, 30);
    ASSERT_EQ(own.size(), 2u) << p.err_so_far();
    std::string name = c.shown + ": Engine" + tail();

    for (Window w : own) {
        for (const char *utf8 : {"_NET_WM_NAME", "_NET_WM_ICON_NAME"}) {
            Property prop = property_of(x.dpy, w, utf8);
            EXPECT_EQ(prop.type, "UTF8_STRING") << utf8;
            EXPECT_EQ(prop.format, 8) << utf8;
            EXPECT_EQ(prop.bytes, name) << utf8;
        }
        for (const char *old : {"WM_NAME", "WM_ICON_NAME"}) {
            Property prop = property_of(x.dpy, w, old);
            EXPECT_EQ(prop.type, c.old_type) << old;
            EXPECT_EQ(decoded(x.dpy, prop), name) << old;
        }
    }
    RunResult r = p.stop(15, 10);
    EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Titles, WindowTitle,
    testing::Values(TitleCase{"ascii", "Dashboard", "Dashboard", "STRING"},
                    // Latin-1 holds it: a STRING, é as one byte.
                    TitleCase{"latin1", "a" + repeated(e_acute, 30), "a" + repeated(e_acute, 30),
                              "STRING"},
                    TitleCase{"euro", "Motor " + euro, "Motor " + euro, "COMPOUND_TEXT"},
                    TitleCase{"cutBetweenCharacters", repeated(euro, 60), repeated(euro, 50),
                              "COMPOUND_TEXT"}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
