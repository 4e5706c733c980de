// Outside text as messages quote it: ordinary text as it is, control
// characters and bytes that are not UTF-8 escaped, a long text cut between
// characters.
#include <gtest/gtest.h>

#include <string>

#include "common/harness.h"
#include "common/quote.h"
#include "common/report.h"

// This program drives no mode.
HarnessTable harness_table = {};

TEST(Quote, PlainValues)
{
    std::string long_ascii(300, 'n');
    std::string euros;
    for (int i = 0; i < 100; i++)
        euros += "\xE2\x82\xAC";   // three bytes each
    struct Case {
        const char *what;
        std::string text;
        size_t most;
        std::string quoted;
    } cases[] = {
        {"empty", "", 0, ""},
        {"a plain name", "HDMI-A-1", 0, "HDMI-A-1"},
        {"blanks, quotes and punctuation", "a b \"c\" 'd' \\e, f.", 0, "a b \"c\" 'd' \\e, f."},
        {"UTF-8", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x9A\x97", 0, "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x9A\x97"},
        {"a newline forging a line", "X\nengine: fake", 0, "X\\nengine: fake"},
        {"an escape sequence", "red\x1b[31m", 0, "red\\x1b[31m"},
        {"carriage return and tab", "a\rb\tc", 0, "a\\rb\\tc"},
        {"other C0 controls and DEL", std::string("\x01\x07\x7f", 3), 0, "\\x01\\x07\\x7f"},
        {"a C1 control (CSI)", "a\xC2\x9B" "31m", 0, "a\\xc2\\x9b31m"},
        {"U+00A0 is no control", "a\xC2\xA0" "b", 0, "a\xC2\xA0" "b"},
        {"a byte that is not UTF-8", "caf\xE9", 0, "caf\\xe9"},
        {"a cut sequence", "x\xE2\x82", 0, "x\\xe2\\x82"},
        {"a NUL inside the length", std::string("a\0b", 3), 0, "a\\x00b"},
        {"just at the bound", std::string(200, 'n'), 0, std::string(200, 'n')},
        {"past the bound", long_ascii, 0, std::string(200, 'n') + "..."},
        {"a smaller bound", "abcdefgh", 5, "abcde..."},
        {"cut between characters", euros, 10, "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC..."},
        {"an escape is never cut", "abc\n", 4, "abc..."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(quote_text(c.text, c.most), c.quoted);
    }
    EXPECT_EQ(quote_text(nullptr), "");
    EXPECT_EQ(quote_text("plain"), "plain");
}

// A quoted name of any size makes one line of a bounded size.
TEST(Quote, OneBoundedLine)
{
    std::string huge(120 * 1024, 'x');
    huge[5000] = '\n';
    testing::internal::CaptureStderr();
    report("no output named %s yet\n", quote_text(huge).c_str());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "engine: no output named " + std::string(200, 'x') + "... yet\n");
}
