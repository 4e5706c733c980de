// The recipes the manual's DESKTOPS section gives for Debian's sessions, run
// as a user would copy them: the sway line for the background, on a headless
// sway that draws its wallpaper with swaybg first, as Debian's does; the
// command of Plasma's autostart entry on a headless KWin; and the same
// commands in the README and in the user unit, so that they cannot drift
// apart.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/compositor.h"
#include "support/run.h"

namespace {

const std::string source_top = std::string(TESTS_SOURCE_DIR) + "/..";

std::string read_file(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> words(const std::string &line)
{
    std::vector<std::string> out;
    std::stringstream in(line);
    for (std::string word; in >> word;)
        out.push_back(word);
    return out;
}

// The lines of the page's subsection that begin with the prefix, with the
// roff dashes and quotes made plain.
std::vector<std::string> manual_lines(const std::string &subsection, const std::string &prefix)
{
    std::vector<std::string> found;
    bool inside = false;
    for (std::string line : lines_of(read_file(source_top + "/docs/engine.6"))) {
        if (line.rfind(".SS ", 0) == 0 || line.rfind(".SH ", 0) == 0) {
            inside = line == ".SS " + subsection;
            continue;
        }
        if (!inside)
            continue;
        for (size_t at; (at = line.find("\\-")) != std::string::npos;)
            line.erase(at, 1);
        for (size_t at; (at = line.find("\\(aq")) != std::string::npos;)
            line.replace(at, 4, "'");
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    }
    return found;
}

// The program's arguments in the one line of a recipe that starts it.
std::vector<std::string> recipe_args(const std::string &subsection, const std::string &prefix)
{
    std::vector<std::string> lines = manual_lines(subsection, prefix + "engine ");
    if (lines.size() != 1)
        return {};
    std::vector<std::string> args = words(lines[0].substr(prefix.size()));
    args.erase(args.begin());   // "engine"
    return args;
}

// The manual's sway line for the background, and the Exec line of its
// autostart entry for Plasma.
std::vector<std::string> sway_background_args()
{
    return recipe_args("sway", "exec ");
}

std::vector<std::string> plasma_background_args()
{
    return recipe_args("KDE Plasma", "Exec=");
}

// The wallpaper the test's sway gives swaybg to draw.
const unsigned char wallpaper[3] = {0x00, 0x00, 0xff};

// The share of a screen copy, in thousandths, that is the wallpaper.
int wallpaper_share(const Shot &shot)
{
    long count = 0;
    for (int y = 0; y < shot.h; y++)
        for (int x = 0; x < shot.w; x++) {
            const unsigned char *p = shot.at(x, y);
            count += p[0] == wallpaper[0] && p[1] == wallpaper[1] && p[2] == wallpaper[2];
        }
    return shot.w && shot.h ? int(count * 1000 / (long(shot.w) * shot.h)) : 0;
}

// The share, in thousandths, that is lit and not the wallpaper: the engine.
int engine_share(const Shot &shot)
{
    long count = 0;
    for (int y = 0; y < shot.h; y++)
        for (int x = 0; x < shot.w; x++) {
            const unsigned char *p = shot.at(x, y);
            bool wall = p[0] == wallpaper[0] && p[1] == wallpaper[1] && p[2] == wallpaper[2];
            count += lit(p) && !wall;
        }
    return shot.w && shot.h ? int(count * 1000 / (long(shot.w) * shot.h)) : 0;
}

}  // namespace

TEST(Recipes, TheManualsBackgroundsAreOnTheBottomLayer)
{
    EXPECT_EQ(sway_background_args(), (std::vector<std::string>{"-layer", "bottom"}));
    EXPECT_EQ(plasma_background_args(), (std::vector<std::string>{"-layer", "bottom"}));
}

// Debian's sway runs swaybg for its wallpaper before anything the user's
// configuration starts; the manual's line must still be seen over it.
TEST(Recipes, TheSwayLineIsSeenOverSwaybgsWallpaper)
{
    std::vector<std::string> args = sway_background_args();
    ASSERT_FALSE(args.empty()) << "no `exec engine' line in the manual's sway recipe";
    Compositor c;
    ASSERT_TRUE(sway_start(&c, "output * bg #0000ff solid_color\n")) << "sway did not start";
    Shot shot;
    ASSERT_TRUE(shot_until(c, "HEADLESS-1", &shot, [](const Shot &s) { return wallpaper_share(s) > 990; }))
        << "swaybg drew no wallpaper: " << wallpaper_share(shot) << " thousandths";

    Process engine;
    ASSERT_TRUE(engine.start(engine_command(args), engine_options(c)));
    bool seen = shot_until(c, "HEADLESS-1", &shot,
                           [](const Shot &s) { return wallpaper_share(s) == 0 && engine_share(s) > 5; });
    EXPECT_TRUE(seen) << "wallpaper " << wallpaper_share(shot) << ", engine " << engine_share(shot)
                      << " thousandths; " << engine.err_so_far();
    ASSERT_TRUE(engine.running()) << engine.err_so_far();
    RunResult r = engine.stop(SIGTERM);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
}

// The README's sway lines and Plasma entry, and the user unit, run what the
// manual says.
TEST(Recipes, TheReadmeAndTheUnitRunTheManualsCommands)
{
    std::vector<std::string> args = sway_background_args();
    ASSERT_FALSE(args.empty());
    std::string command = "engine";
    for (const std::string &a : args)
        command += " " + a;

    std::vector<std::string> readme = lines_of(read_file(source_top + "/README.md"));
    auto has_line = [&](const std::string &wanted) {
        for (const std::string &line : readme) {
            std::vector<std::string> w = words(line);
            std::string joined;
            for (const std::string &word : w)
                joined += (joined.empty() ? "" : " ") + word;
            if (joined == wanted)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(has_line("exec " + command));
    std::string plasma = "Exec=engine";
    for (const std::string &a : plasma_background_args())
        plasma += " " + a;
    EXPECT_TRUE(has_line(plasma)) << plasma;
    std::vector<std::string> idle = manual_lines("sway", "exec swayidle ");
    ASSERT_EQ(idle.size(), 1u);
    EXPECT_TRUE(has_line(idle[0])) << idle[0];

    std::string unit = read_file(source_top + "/packaging/engine-background.service.in");
    EXPECT_NE(unit.find("\nExecStart=@ENGINE_INSTALL_PROGRAM@" + command.substr(6) + "\n"),
              std::string::npos)
        << unit;
    // Where the session never reaches the target, the unit says how to start it.
    EXPECT_EQ(manual_lines("sway", "exec systemctl --user start engine-background.service").size(), 1u);
    EXPECT_NE(unit.find("\n#   exec systemctl --user start engine-background.service\n"), std::string::npos)
        << unit;
}

// Plasma's compositor, headless: the autostart entry's command is drawn.
TEST(Recipes, ThePlasmaEntrysCommandIsDrawnOnKWin)
{
    std::vector<std::string> args = plasma_background_args();
    ASSERT_FALSE(args.empty()) << "no Exec=engine line in the manual's Plasma recipe";
    Compositor c;
    ASSERT_TRUE(kwin_start(&c)) << "kwin did not start";
    ASSERT_TRUE(screenshot_possible(c));
    Process engine;
    ASSERT_TRUE(engine.start(engine_command(args), engine_options(c)));
    EXPECT_GT(lit_share_when_drawn(c, ""), 5) << engine.err_so_far();
    ASSERT_TRUE(engine.running()) << engine.err_so_far();
    RunResult r = engine.stop(SIGTERM);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
}
