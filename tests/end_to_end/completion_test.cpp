// Shell completion as the shells run it: bash's function called with the
// words of a command line, fish's completions of a whole line, and zsh's
// line editor typed a line and a Tab; and what they offer against what the program itself prints
// (its usage text, -list) and a compositor's outputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/compositor.h"
#include "support/run.h"

namespace fs = std::filesystem;

static const std::string completion_dir = COMPLETION_DIR;

static std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

static std::vector<std::string> sorted(std::vector<std::string> words)
{
    std::sort(words.begin(), words.end());
    return words;
}

static std::string join(const std::vector<std::string> &words)
{
    std::string text;
    for (const std::string &word : words)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

// bash's completion function over the words after "engine", the last one the
// word being completed, as bash hands them over; sorted. Nothing may be
// written on standard error.
static std::vector<std::string> bash_complete(const std::vector<std::string> &words,
                                              const std::vector<std::string> &env = {})
{
    std::vector<std::string> argv = {
        "bash", "--norc", "--noprofile", "-c",
        "source \"$1\" || exit 9; shift; COMP_WORDS=(engine \"$@\"); "
        "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _engine; "
        "((${#COMPREPLY[@]})) && printf '%s\\n' \"${COMPREPLY[@]}\"; exit 0",
        "bash", completion_dir + "/engine"};
    argv.insert(argv.end(), words.begin(), words.end());
    RunOptions options;
    options.env = env;
    RunResult r = run_program(argv, options);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "") << join(words);
    return sorted(lines_of(r.out));
}

// fish's completions of a command line, without their descriptions; sorted.
static std::vector<std::string> fish_complete(const std::string &line)
{
    std::string dir = temp_dir();
    RunOptions options;
    options.env = {"HOME=" + dir, "XDG_CONFIG_HOME=" + dir, "XDG_DATA_HOME=" + dir};
    RunResult r = run_program({"fish", "--no-config", "-c",
                               "source $argv[1]; or exit 9; complete -C $argv[2]",
                               completion_dir + "/engine.fish", line},
                              options);
    fs::remove_all(dir);
    EXPECT_EQ(r.exit_status, 0) << "fish is missing? scripts/setup installs it\n" << r.err;
    EXPECT_EQ(r.err, "") << line;
    std::vector<std::string> words;
    for (std::string word : lines_of(r.out))
        words.push_back(word.substr(0, word.find('\t')));
    return sorted(words);
}

struct Case {
    std::vector<std::string> words;
    std::vector<std::string> offered;
};

// bash with "=" among the word breaks (its default) hands "--engine=p" over
// as "--engine" "=" "p"; without, as one word, which each reply then repeats.
static const Case bash_cases[] = {
    {{"-en"}, {"-engine"}},
    {{"--en"}, {"--engine"}},
    {{"-engine", "por"}, {"porsche_911"}},
    {{"-engine", "bmw"}, {"bmw_m3", "bmw_m5"}},
    {{"--layer", "b"}, {"background", "bottom"}},
    {{"-layer", ""}, {"background", "bottom", "overlay", "top"}},
    {{"-on-battery", "p"}, {"pause"}},
    {{"--on-power-saver", ""}, {"pause", "run", "slow"}},
    {{"--engine", "=", "por"}, {"porsche_911"}},
    {{"--layer", "="}, {"background", "bottom", "overlay", "top"}},
    {{"--engine=por"}, {"--engine=porsche_911"}},
    {{"-on-battery=r"}, {"-on-battery=run"}},
    {{"-sn"}, {"-snapshot", "-snapshot-at", "-snapshot-frame"}},
    {{"-engine", "jaguar_xke", "-ti"}, {"-title", "-titles"}},
    {{"--check"}, {"--check-config"}},
    {{"-x1"}, {"-x11"}},
    {{"--hel"}, {"--help"}},
    {{"-geo"}, {"-geometry"}},
    // A value the program takes as it is: nothing to offer, neither options
    // nor files.
    {{"-delay", ""}, {}},
    {{"-delay", "-en"}, {}},
    {{"-engine", "nosuch"}, {}},
    {{"-nosuch"}, {}},
};

TEST(BashCompletion, OffersOptionsAndTheirValues)
{
    for (const Case &c : bash_cases) {
        SCOPED_TRACE(join(c.words));
        EXPECT_EQ(join(bash_complete(c.words)), join(c.offered));
    }
}

// -snapshot's file: the files and folders the word begins, in either form;
// no other option offers files.
TEST(BashCompletion, OffersFilesForTheSnapshot)
{
    std::string dir = temp_dir();
    ASSERT_FALSE(dir.empty());
    std::ofstream(dir + "/shot.png") << "x";
    std::ofstream(dir + "/other.png") << "x";
    fs::create_directory(dir + "/shots");
    std::string begun = dir + "/sh";
    EXPECT_EQ(join(bash_complete({"-snapshot", begun})), dir + "/shot.png " + dir + "/shots");
    EXPECT_EQ(join(bash_complete({"--snapshot", "=", begun})), dir + "/shot.png " + dir + "/shots");
    EXPECT_EQ(join(bash_complete({"--snapshot=" + begun})),
              "--snapshot=" + dir + "/shot.png --snapshot=" + dir + "/shots");
    EXPECT_EQ(join(bash_complete({"-engine", begun})), "");
    EXPECT_EQ(join(bash_complete({"-title", begun})), "");
    fs::remove_all(dir);
}

// The usage text's options (its list, which shows only one dash), each with
// one dash and, where it has one, with two.
static std::vector<std::string> usage_options(void)
{
    RunResult help = run_program(engine_command({"-help"}));
    EXPECT_EQ(help.exit_status, 0) << help.err;
    const std::string lead = "Options include: ";
    size_t start = help.err.find(lead);
    EXPECT_NE(start, std::string::npos) << help.err;
    if (start == std::string::npos)
        return {};
    std::string list = help.err.substr(start + lead.size());
    for (size_t wrap; (wrap = list.find("\n\t\t ")) != std::string::npos;)
        list.erase(wrap, 4);
    list = list.substr(0, list.find(".\n"));
    std::vector<std::string> options;
    for (size_t at = 0; at <= list.size();) {
        size_t comma = list.find(", ", at);
        std::string item =
            list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        if (item.rfind("--", 0) == 0)
            item.erase(0, 1);
        options.push_back(item.substr(0, item.find(' ')));
        if (comma == std::string::npos)
            break;
        at = comma + 2;
    }
    return options;
}

TEST(BashCompletion, OffersEveryOptionOfTheUsageText)
{
    std::vector<std::string> listed = usage_options();
    ASSERT_GT(listed.size(), 20u);
    std::vector<std::string> one = bash_complete({"-"});
    std::vector<std::string> two = bash_complete({"--"});
    std::set<std::string> offered(one.begin(), one.end());
    std::set<std::string> offered_two(two.begin(), two.end());
    for (const std::string &option : listed) {
        SCOPED_TRACE(option);
        EXPECT_TRUE(offered.count(option));
        if (option[0] == '-') {
            EXPECT_TRUE(offered_two.count("-" + option));
        }
    }
    // With two dashes, only the two-dash forms: every one-dash option once.
    EXPECT_EQ(offered_two.size(), offered.size());
    for (const std::string &option : two)
        EXPECT_EQ(option.rfind("--", 0), 0u) << option;
}

// The names to type are the first words of -list's lines, all of them.
TEST(BashCompletion, OffersTheNamesThatListPrints)
{
    RunResult list = run_program(engine_command({"-list"}));
    ASSERT_EQ(list.exit_status, 0) << list.err;
    std::vector<std::string> names;
    for (const std::string &line : lines_of(list.out))
        names.push_back(line.substr(0, line.find(' ')));
    ASSERT_EQ(names.size(), 10u) << list.out;
    EXPECT_EQ(join(bash_complete({"-engine", ""})), join(sorted(names)));
    EXPECT_EQ(join(bash_complete({"--engine", "="})), join(sorted(names)));
}

// -output's names come from the compositor that runs (asked through
// wlr-randr or swaymsg); with none there, nothing, and not a word on
// standard error.
TEST(BashCompletion, OffersTheCompositorsOutputs)
{
    Compositor c;
    HostSetup setup;
    setup.outputs = 2;
    ASSERT_TRUE(compositor_start(&c, Host::sway, setup));
    ASSERT_EQ(c.outputs.size(), 2u);
    std::vector<std::string> env = c.client_env();
    env.push_back("SWAYSOCK=" + c.swaysock);
    EXPECT_EQ(join(bash_complete({"-output", ""}, env)), join(sorted(c.outputs)));
    EXPECT_EQ(join(bash_complete({"--output", "=", "HEADLESS-2"}, env)), "HEADLESS-2");
    std::string empty = temp_dir();
    EXPECT_EQ(join(bash_complete({"-output", ""}, {"SWAYSOCK", "I3SOCK", "WAYLAND_DISPLAY",
                                                   "WAYLAND_SOCKET", "XDG_RUNTIME_DIR=" + empty})),
              "");
    fs::remove_all(empty);
}

static const struct {
    std::string line;
    std::vector<std::string> offered;
} fish_cases[] = {
    {"engine -en", {"-engine"}},
    {"engine --en", {"--engine"}},
    {"engine -engine por", {"porsche_911"}},
    {"engine --engine=por", {"--engine=porsche_911"}},
    {"engine --layer b", {"background", "bottom"}},
    {"engine -on-battery p", {"pause"}},
    {"engine -on-power-saver ", {"pause", "run", "slow"}},
    {"engine -x1", {"-x11"}},
    {"engine -delay ", {}},
};

TEST(FishCompletion, OffersOptionsAndTheirValues)
{
    RunResult syntax = run_program({"fish", "-n", completion_dir + "/engine.fish"});
    EXPECT_EQ(syntax.exit_status, 0) << "fish is missing? scripts/setup installs it\n"
                                     << syntax.err;
    for (const auto &c : fish_cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(join(fish_complete(c.line)), join(c.offered));
    }
}

// zsh completes only in its line editor: a zsh on a terminal of its own
// (zpty) is typed the line and a Tab; each word its compadd calls match, once.
static std::vector<std::string> zsh_complete(const std::string &line)
{
    std::string dir = temp_dir();
    RunOptions options;
    options.env = {"HOME=" + dir, "ZDOTDIR=" + dir, "TERM=dumb"};
    std::string driver = std::string(TESTS_SOURCE_DIR) + "/support/zsh_complete.zsh";
    RunResult r = run_program({"zsh", "-f", driver, completion_dir, line}, options);
    fs::remove_all(dir);
    EXPECT_EQ(r.exit_status, 0) << "zsh is missing? scripts/setup installs it\n" << r.err;
    std::vector<std::string> words = sorted(lines_of(r.out));
    words.erase(std::unique(words.begin(), words.end()), words.end());
    return words;
}

static const struct {
    std::string line;
    std::vector<std::string> offered;
} zsh_cases[] = {
    {"engine -en", {"-engine"}},
    {"engine --en", {"--engine"}},
    {"engine -engine por", {"porsche_911"}},
    {"engine --engine=por", {"porsche_911"}},
    {"engine -engine=bmw", {"bmw_m3", "bmw_m5"}},
    {"engine --layer b", {"background", "bottom"}},
    {"engine -on-battery p", {"pause"}},
    {"engine -on-power-saver ", {"pause", "run", "slow"}},
    {"engine -sn", {"-snapshot", "-snapshot-at", "-snapshot-frame"}},
    {"engine -x1", {"-x11"}},
    {"engine -delay ", {}},
};

TEST(ZshCompletion, OffersOptionsAndTheirValues)
{
    std::ifstream in(completion_dir + "/_engine");
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "#compdef engine");
    RunResult syntax = run_program({"zsh", "-n", completion_dir + "/_engine"});
    EXPECT_EQ(syntax.exit_status, 0) << "zsh is missing? scripts/setup installs it\n" << syntax.err;
    EXPECT_EQ(syntax.err, "");
    for (const auto &c : zsh_cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(join(zsh_complete(c.line)), join(c.offered));
    }
}

// Files after -snapshot, and only there.
TEST(ZshCompletion, OffersFilesForTheSnapshot)
{
    std::string dir = temp_dir();
    ASSERT_FALSE(dir.empty());
    std::ofstream(dir + "/shot.png") << "x";
    auto has_shot = [](const std::vector<std::string> &offered) {
        return std::find(offered.begin(), offered.end(), "shot.png") != offered.end();
    };
    std::vector<std::string> offered = zsh_complete("engine -snapshot " + dir + "/sh");
    EXPECT_TRUE(has_shot(offered)) << join(offered);
    offered = zsh_complete("engine -title " + dir + "/sh");
    EXPECT_FALSE(has_shot(offered)) << join(offered);
    fs::remove_all(dir);
}
