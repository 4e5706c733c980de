// The EGL side as plain values: the message prefix, the thirteen configuration
// requirement lists with their passes and starting list, the context
// attribute lists, the vendor work-around, and the exported GLX names.
#include <gtest/gtest.h>

#include <EGL/egl.h>
#include <GL/gl.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/harness.h"
#include "common/message.h"
#include "gl/egl_context.h"
#include "gl/gl_enable.h"
#include "support/run.h"
#include "x11/egl_window.h"

// ---------------------------------------------------------------- prefix

struct PrefixCase {
    const char *name;
    int hour, minute, second;
    const char *expected;
};

// The expected texts fix the layout: the name cut to at most 40 bytes, a colon and a space, then
// hour, minute and second padded to two digits. An empty name still gets the colon and space.
TEST(TimestampedPrefix, FormatsNameAndTimeOfDay)
{
    // The limit counts bytes, not characters. The accented letter takes two bytes after 39 ASCII
    // ones, so keeping it would make 41 and it is dropped whole. The last name is twelve four-byte
    // characters, 48 bytes, of which ten fit in exactly 40.
    const PrefixCase cases[] = {
        {"engine", 9, 5, 7, "engine: 09:05:07"},
        {"engine", 9, 5, 59, "engine: 09:05:59"},
        {"engine", 23, 59, 59, "engine: 23:59:59"},
        {"engine", 0, 0, 0, "engine: 00:00:00"},
        {"", 12, 30, 1, ": 12:30:01"},
        // 45 characters: only the first 40 are kept.
        {"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRS", 9, 5, 7,
         "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN: 09:05:07"},
        // exactly 40 characters stay whole.
        {"0123456789012345678901234567890123456789", 1, 2, 3,
         "0123456789012345678901234567890123456789: 01:02:03"},
        // In UTF-8 the cut falls before the character that would pass 40
        // bytes, never inside it.
        {"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLM\xc3\xa9", 1, 2, 3,
         "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLM: 01:02:03"},
        {"\xf0\x9f\x9a\x97\xf0\x9f\x9a\x97\xf0\x9f\x9a\x97\xf0\x9f\x9a\x97\xf0\x9f\x9a\x97"
         "\xf0\x9f\x9a\x97\xf0\x9f\x9a\x97\xf0\x9f\x9a\x97\xf0\x9f\x9a\x97\xf0\x9f\x9a\x97"
         "\xf0\x9f\x9a\x97\xf0\x9f\x9a\x97",
         1, 2, 3,
         "\xf0\x9f\x9a\x97\xf0\x9f\x9a\x97\xf0\x9f\x9a\x97\xf0\x9f\x9a\x97\xf0\x9f\x9a\x97"
         "\xf0\x9f\x9a\x97\xf0\x9f\x9a\x97\xf0\x9f\x9a\x97\xf0\x9f\x9a\x97\xf0\x9f\x9a\x97"
         ": 01:02:03"},
    };
    for (const PrefixCase &c : cases) {
        char buffer[64];
        timestamped_prefix_format(buffer, sizeof buffer, c.name, c.hour, c.minute, c.second);
        EXPECT_STREQ(buffer, c.expected) << c.name;
    }
}

TEST(TimestampedPrefix, LongestPrefixFitsFiftyOneBytes)
{
    // 40 bytes of name, 2 for the colon and space, 8 for the time and 1 for the terminating NUL
    // make 51, so one byte less could not hold the longest prefix.
    char buffer[51];
    timestamped_prefix_format(buffer, sizeof buffer,
                              "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRS", 23, 59, 59);
    EXPECT_STREQ(buffer, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN: 23:59:59");
}

TEST(TimestampedPrefix, UsesProgramNameAndLocalTime)
{
    // program_name is a global shared with the rest of the program, so it is put back at the end.
    // The checks in between are EXPECT ones, which do not return early and skip that.
    const char *saved = program_name;
    program_name = "engine";
    std::string text = timestamped_prefix();
    // The time is the current one and cannot be compared with a fixed text. regex_match has to
    // cover the whole string, so stray characters before or after the prefix fail too.
    EXPECT_TRUE(std::regex_match(text, std::regex("engine: ([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]")))
        << text;

    program_name = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRS";
    text = timestamped_prefix();
    EXPECT_TRUE(std::regex_match(
        text, std::regex("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN: [0-9]{2}:[0-9]{2}:[0-9]{2}")))
        << text;
    program_name = saved;
}

// ---------------------------------------------------------------- requirement lists

// Attribute pairs of a list, without the two every list carries first.
struct ListCase {
    int index;
    std::vector<EGLint> pairs;
};

// Returns the list exactly as written, closing EGL_NONE included, so that callers compare order
// and length as well as values.
static std::vector<EGLint> attribs_of(int index, int pass, int prefers_glsl, long visual_id)
{
    // The 8 spare slots keep attribs[n] readable even when a list fills all EGL_CONFIG_ATTRIB_MAX
    // entries. Every slot starts with a marker value, which shows whether the call wrote beyond
    // the count it returned.
    EGLint attribs[EGL_CONFIG_ATTRIB_MAX + 8];
    for (EGLint &a : attribs)
        a = 0x7777;
    int n = egl_config_attribs(index, pass, prefers_glsl, visual_id, attribs);
    EXPECT_LE(n, int(EGL_CONFIG_ATTRIB_MAX));
    // The returned count includes the terminator, so EGL_NONE sits at n - 1 and the marker must
    // still be at n.
    EXPECT_EQ(attribs[n - 1], EGL_NONE);
    EXPECT_EQ(attribs[n], 0x7777) << "written past the returned count";
    return std::vector<EGLint>(attribs, attribs + n);
}

// Short names that keep each row of the table below on one line.
static const EGLint R = EGL_RED_SIZE, G = EGL_GREEN_SIZE, B = EGL_BLUE_SIZE, A = EGL_ALPHA_SIZE,
                    D = EGL_DEPTH_SIZE, S = EGL_STENCIL_SIZE, SB = EGL_SAMPLE_BUFFERS,
                    N = EGL_SAMPLES;

// The demands loosen down the table. Lists 0 to 3 differ only in the sample count, 4 drops
// multisampling, 5 drops alpha, and 6 and 7 lower the channel and depth sizes. List 8 returns to 8
// bits with alpha but asks for no stencil, and the sizes then fall again to 1 bit in list 12.
static const ListCase list_cases[] = {
    {0, {R, 8, G, 8, B, 8, A, 8, D, 8, S, 1, SB, 1, N, 8}},
    {1, {R, 8, G, 8, B, 8, A, 8, D, 8, S, 1, SB, 1, N, 6}},
    {2, {R, 8, G, 8, B, 8, A, 8, D, 8, S, 1, SB, 1, N, 4}},
    {3, {R, 8, G, 8, B, 8, A, 8, D, 8, S, 1, SB, 1, N, 2}},
    {4, {R, 8, G, 8, B, 8, A, 8, D, 8, S, 1}},
    {5, {R, 8, G, 8, B, 8, D, 8, S, 1}},
    {6, {R, 4, G, 4, B, 4, D, 4, S, 1}},
    {7, {R, 2, G, 2, B, 2, D, 2, S, 1}},
    {8, {R, 8, G, 8, B, 8, A, 8, D, 8}},
    {9, {R, 8, G, 8, B, 8, D, 8}},
    {10, {R, 4, G, 4, B, 4, D, 4}},
    {11, {R, 2, G, 2, B, 2, D, 2}},
    {12, {R, 1, G, 1, B, 1, D, 1}},
};
// Adding or removing a list without updating this table stops the build.
static_assert(sizeof list_cases / sizeof list_cases[0] == EGL_CONFIG_LIST_COUNT);

// Builds the whole list in the order the code must write it: the two common pairs, the list's own
// pairs, the renderable type, the optional visual and the terminator.
static std::vector<EGLint> expected_list(const ListCase &c, EGLint renderable, long visual_id)
{
    std::vector<EGLint> v = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_COLOR_BUFFER_TYPE, EGL_RGB_BUFFER};
    v.insert(v.end(), c.pairs.begin(), c.pairs.end());
    v.push_back(EGL_RENDERABLE_TYPE);
    v.push_back(renderable);
    // A visual id of -1 means no particular visual is wanted, and the pair is then left out
    // altogether.
    if (visual_id != -1) {
        v.push_back(EGL_NATIVE_VISUAL_ID);
        v.push_back(EGLint(visual_id));
    }
    v.push_back(EGL_NONE);
    return v;
}

TEST(EglConfigLists, EveryListWithoutShaderPreference)
{
    for (const ListCase &c : list_cases) {
        EXPECT_EQ(attribs_of(c.index, 0, 0, -1), expected_list(c, EGL_OPENGL_ES_BIT, -1))
            << "list " << c.index;
        EXPECT_EQ(attribs_of(c.index, 0, 0, 0x21), expected_list(c, EGL_OPENGL_ES_BIT, 0x21))
            << "list " << c.index;
    }
}

TEST(EglConfigLists, ShaderPreferenceAsksForEs3OnlyInTheFirstPass)
{
    // With the shader preference set, pass 0 asks for ES 3 and pass 1 repeats the same sizes with
    // the plain ES bit. The visual id is carried into the second pass too.
    for (const ListCase &c : list_cases) {
        EXPECT_EQ(attribs_of(c.index, 0, 1, -1), expected_list(c, EGL_OPENGL_ES3_BIT, -1))
            << "list " << c.index;
        EXPECT_EQ(attribs_of(c.index, 1, 1, -1), expected_list(c, EGL_OPENGL_ES_BIT, -1))
            << "list " << c.index;
        EXPECT_EQ(attribs_of(c.index, 1, 1, 0x389), expected_list(c, EGL_OPENGL_ES_BIT, 0x389))
            << "list " << c.index;
    }
    EXPECT_EQ(EGL_OPENGL_ES3_BIT, 0x40);
    EXPECT_EQ(EGL_OPENGL_ES_BIT, 0x1);
}

struct StartCase {
    int multi_sample, force_single_sample, first;
};

TEST(EglConfigLists, StartingListAndPasses)
{
    // List 4 is the first without sample buffers, so it is the start unless multisampling is both
    // wanted and not overridden by the single-sample setting.
    const StartCase cases[] = {
        {1, 0, 0},   // multisampling allowed: the first list asks for 8 samples
        {1, 1, 4},
        {0, 0, 4},
        {0, 1, 4},
    };
    for (const StartCase &c : cases)
        EXPECT_EQ(egl_config_first_list(c.multi_sample, c.force_single_sample), c.first)
            << c.multi_sample << " " << c.force_single_sample;
    std::vector<EGLint> first = attribs_of(egl_config_first_list(1, 0), 0, 0, -1);
    // Two common pairs take indices 0 to 3 and the seven pairs from red to sample buffers take 4
    // to 17, which puts EGL_SAMPLES at 18 and its value at 19.
    EXPECT_EQ(first[18], EGL_SAMPLES);
    EXPECT_EQ(first[19], 8);
    // The second pass exists only as the fallback from ES 3, so without the shader preference
    // there is one.
    EXPECT_EQ(egl_config_pass_count(0), 1);
    EXPECT_EQ(egl_config_pass_count(1), 2);
}

// Copies entries up to, but not including, EGL_NONE. The list must be terminated, as nothing else
// ends the loop.
static std::vector<EGLint> until_none(const EGLint *list)
{
    std::vector<EGLint> v;
    while (*list != EGL_NONE)
        v.push_back(*list++);
    return v;
}

TEST(EglContextAttribs, FixedFunctionAndShaderLists)
{
    EXPECT_EQ(until_none(egl_context_attribs(0)), (std::vector<EGLint>{0x3098, 1, 0x30FB, 3}));
    EXPECT_EQ(until_none(egl_context_attribs(1)), (std::vector<EGLint>{0x3098, 3, 0x30FB, 0}));
}

// ---------------------------------------------------------------- vendor work-around

struct VendorCase {
    const char *vendor;
    int filtered;
};

TEST(VendorWorkaround, OnlyTheExactVendorName)
{
    // The match is on the whole string: case, a leading or trailing space and any suffix all count
    // as different, and a null vendor is accepted as no match.
    const VendorCase cases[] = {
        {"Broadcom", 1},
        {"Broadcom Inc.", 0},
        {"broadcom", 0},
        {" Broadcom", 0},
        {"Broadcom ", 0},
        {"Mesa", 0},
        {"Mesa/X.org", 0},
        {"", 0},
        {nullptr, 0},
    };
    for (const VendorCase &c : cases)
        EXPECT_EQ(gl_vendor_needs_filter(c.vendor), c.filtered) << (c.vendor ? c.vendor : "(null)");
}

TEST(VendorWorkaround, SwitchesTheEnableEntryOnceAndForAll)
{
    // gl_enable is a global function pointer that the work-around replaces. Since no later vendor
    // switches it back, the test has to restore it itself.
    void (*saved)(GLenum) = gl_enable;
    gl_vendor_workaround("Broadcom Inc.");
    EXPECT_EQ(gl_enable, saved);
    gl_vendor_workaround(nullptr);
    EXPECT_EQ(gl_enable, saved);
    gl_vendor_workaround("Broadcom");
    EXPECT_EQ(gl_enable, gl_enable_filtered);
    // Another vendor later does not switch it back.
    gl_vendor_workaround("Mesa");
    EXPECT_EQ(gl_enable, gl_enable_filtered);
    gl_enable = saved;
}

// ---------------------------------------------------------------- exported names

TEST(GlxEntryPoints, ProgramExportsBothAsDefinedText)
{
    // nm -D reads the dynamic symbol table, and --defined-only leaves out names the program merely
    // imports. The letter T marks a global symbol in the text section.
    RunResult run = run_program({"nm", "-D", "--defined-only", engine_binary()});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const std::string &out = run.out;
    // The line start and the newline after the name make the whole line match, so a longer name
    // with the same beginning does not pass.
    EXPECT_TRUE(std::regex_search(out, std::regex("(^|\n)[0-9a-f]+ T glXMakeCurrent\n"))) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("(^|\n)[0-9a-f]+ T glXSwapBuffers\n"))) << out;
}

// ---------------------------------------------------------------- the program's own sources

// Each source file of the program's folders, with its text.
static std::vector<std::pair<std::string, std::string>> program_sources()
{
    namespace fs = std::filesystem;
    std::vector<std::pair<std::string, std::string>> files;
    // The folders below are looked up beside the tests directory. A missing one makes the
    // directory iterator throw, which fails the test instead of silently skipping sources.
    const fs::path top = fs::path(TESTS_SOURCE_DIR).parent_path();
    for (const char *folder : {"common", "gl", "adapter", "engine", "text", "meter", "x11", "wayland", "main"}) {
        for (const fs::directory_entry &entry : fs::recursive_directory_iterator(top / folder)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h"))
                continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            // Names are kept relative to the top folder, as in gl/gl_enable.cpp, which is the form
            // the exemption below compares with.
            files.emplace_back(fs::relative(entry.path(), top).string(), text.str());
        }
    }
    return files;
}

TEST(ProgramSources, IncludeNoGlxHeader)
{
    const auto files = program_sources();
    // With few or no files found, the loop below would pass without having checked much.
    ASSERT_GT(files.size(), 20u);
    const std::regex glx_include("#\\s*include\\s*[<\"]GL/glx");
    for (const auto &[name, text] : files)
        EXPECT_FALSE(std::regex_search(text, glx_include)) << name;
}

// Outside the file that holds the entry, capabilities are enabled only
// through gl_enable.
TEST(ProgramSources, EnableCapabilitiesOnlyThroughTheEntry)
{
    // The character before must not belong to an identifier, and only blanks may stand before the
    // bracket, so my_glEnable( and glEnableClientState( do not match. The raw text is searched, so
    // a call written in a comment counts as well.
    const std::regex direct_enable("(^|[^_A-Za-z0-9])glEnable\\s*\\(");
    for (const auto &[name, text] : program_sources()) {
        if (name == "gl/gl_enable.cpp")
            continue;
        EXPECT_FALSE(std::regex_search(text, direct_enable)) << name;
    }
}

TEST(GlxEntryPoints, ProgramNeedsNoGlxLibrary)
{
    RunResult run = run_program({"readelf", "-d", engine_binary()});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const std::string &out = run.out;
    // readelf prints each needed library's name in square brackets. Finding libEGL first shows
    // that the listing holds such entries, so the two absences below mean something.
    EXPECT_NE(out.find("[libEGL.so"), std::string::npos) << out;
    EXPECT_EQ(out.find("[libGLX"), std::string::npos) << out;
    // The .so belongs to the pattern, as a bare [libGL would also match libGLESv2.
    EXPECT_EQ(out.find("[libGL.so"), std::string::npos) << out;
}

// The configuration an opaque surface (Wayland's) takes of those EGL matched, in its order:
// 8 bits a channel without alpha before the deeper ones EGL lists first.
TEST(EglConfigOpaque, EightBitsWithoutAlphaFirst)
{
    // The expected value is an index into sizes, or -1 for an empty list. An 8-bit entry without
    // alpha wins wherever it stands; failing that, the first entry without alpha, so 5-6-5 at
    // index 2 beats two earlier ones with alpha. If all have alpha, the first is taken.
    const struct {
        std::vector<EglConfigSizes> sizes;
        int expected;
    } cases[] = {
        {{}, -1},
        {{{10, 10, 10, 0}, {10, 10, 10, 2}, {8, 8, 8, 0}, {8, 8, 8, 8}}, 2},
        {{{8, 8, 8, 8}, {8, 8, 8, 0}}, 1},
        {{{8, 8, 8, 0}, {10, 10, 10, 0}}, 0},
        {{{10, 10, 10, 0}, {5, 6, 5, 0}}, 0},
        {{{10, 10, 10, 2}, {8, 8, 8, 8}, {5, 6, 5, 0}}, 2},
        {{{10, 10, 10, 2}, {8, 8, 8, 8}}, 0},
        {{{8, 8, 8, 8}}, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(egl_config_pick_opaque(c.sizes.data(), int(c.sizes.size())), c.expected)
            << c.sizes.size() << " configurations";
}
