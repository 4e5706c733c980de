// engine -snapshot as a user runs it: with no DISPLAY, no WAYLAND_DISPLAY and
// no X server or compositor in reach, a PNG of the size asked for, read back
// here with libpng, in the engine's colours where the model is, with the
// title and the meter when asked; a path that cannot be written gets one
// line and status 1, and leaves no file behind.
#include <gtest/gtest.h>

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run.h"

namespace fs = std::filesystem;

namespace {

struct Picture {
    bool read = false;
    int width = 0, height = 0;
    int color_type = -1, bit_depth = 0;
    std::vector<unsigned char> rgb;   // rows top down

    unsigned pixel(int x, int y) const
    {
        const unsigned char *p = rgb.data() + (size_t(y) * size_t(width) + size_t(x)) * 3;
        return unsigned(p[0]) << 16 | unsigned(p[1]) << 8 | p[2];
    }
};

// The file as libpng reads it, any PNG turned into 8-bit RGB.
Picture png_read(const std::string &path)
{
    Picture picture;
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return picture;
    picture.width = int(image.width);
    picture.height = int(image.height);
    // The file's own form, before the reader converts it.
    FILE *file = fopen(path.c_str(), "rb");
    if (file) {
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (png && info && !setjmp(png_jmpbuf(png))) {
            png_init_io(png, file);
            png_read_info(png, info);
            picture.color_type = png_get_color_type(png, info);
            picture.bit_depth = png_get_bit_depth(png, info);
        }
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(file);
    }
    image.format = PNG_FORMAT_RGB;
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    picture.read =
        png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return picture;
}

// Nothing of a display in reach: no variable names one, and none is there
// to find under a default name.
RunOptions no_display()
{
    RunOptions options;
    options.env = {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "VELLUMBRA_WINDOW",
                   "XDG_RUNTIME_DIR=/nonexistent"};
    options.timeout = 120;
    return options;
}

class Snapshot : public testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/engine-snapshot-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    // The program run with -snapshot FILE (in the test's folder) and args.
    RunResult snapshot(const std::string &file, const std::vector<std::string> &args)
    {
        std::vector<std::string> all = {"-snapshot", file};
        all.insert(all.end(), args.begin(), args.end());
        return run_program(engine_command(all), no_display());
    }
    std::string dir;
};

struct Region {
    int x0, y0, x1, y1;
};

// At 1280 x 720 with -no-move -no-spin the model keeps to the middle; the
// title is at the top left, the meter at the bottom left.
const Region top_left = {0, 0, 340, 150};
const Region bottom_left = {0, 560, 340, 720};
const Region middle = {320, 0, 960, 720};

int channel(unsigned p, int shift)
{
    return int((p >> shift) & 0xff);
}

// The text's yellow (glColor 1, 1, 0).
bool is_yellow(unsigned p)
{
    return channel(p, 16) > 0xc0 && channel(p, 8) > 0xc0 && channel(p, 0) < 0x60;
}

// The model's own colours, lit: the blue rods and flywheel, the green of the
// crank, the yellow of the translucent blocks, the grey of the pistons.
bool is_blue(unsigned p)
{
    return channel(p, 0) > 0x80 && channel(p, 16) < 0x50 && channel(p, 8) < 0x50;
}
bool is_green(unsigned p)
{
    return channel(p, 8) > 0x80 && channel(p, 16) < 0x60 && channel(p, 0) < 0x60;
}
bool is_block_yellow(unsigned p)
{
    return channel(p, 16) > 0x40 && channel(p, 8) > 0x40 && channel(p, 0) * 2 < channel(p, 16) &&
           std::abs(channel(p, 16) - channel(p, 8)) < 0x30;
}

int count(const Picture &picture, const Region &r, bool (*test)(unsigned))
{
    int n = 0;
    for (int y = r.y0; y < r.y1 && y < picture.height; y++)
        for (int x = r.x0; x < r.x1 && x < picture.width; x++)
            n += test(picture.pixel(x, y));
    return n;
}

bool is_black(unsigned p)
{
    return p == 0;
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}   // namespace

// The size -geometry gives (1280x720 without), as an 8-bit RGB PNG, with
// status 0 and nothing said; the engine's colours where the model is, and
// the background black around it.
TEST_F(Snapshot, SizeAndColoursWithoutAnyDisplay)
{
    const struct {
        std::vector<std::string> args;
        int width, height;
    } cases[] = {
        {{}, 1280, 720},
        {{"-geometry", "640x360"}, 640, 360},
        {{"-geometry", "320x240+10+20"}, 320, 240},
        {{"--geometry", "301x199"}, 301, 199},
    };
    for (const auto &c : cases) {
        std::string file = dir + "/picture.png";
        std::vector<std::string> args = {"-engine", "corvette_z06", "-no-move", "-no-spin"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = snapshot(file, args);
        std::string label = c.args.empty() ? "(default)" : c.args.back();
        ASSERT_EQ(r.exit_status, 0) << label << "\n" << r.err;
        EXPECT_EQ(r.err, "") << label;
        Picture picture = png_read(file);
        ASSERT_TRUE(picture.read) << label;
        EXPECT_EQ(picture.width, c.width) << label;
        EXPECT_EQ(picture.height, c.height) << label;
        EXPECT_EQ(picture.color_type, PNG_COLOR_TYPE_RGB) << label;
        EXPECT_EQ(picture.bit_depth, 8) << label;

        int area = c.width * c.height;
        Region all = {0, 0, c.width, c.height};
        // Each colour of the model covers a fair part of the picture.
        EXPECT_GT(count(picture, all, is_blue), area / 200) << label;
        EXPECT_GT(count(picture, all, is_green), area / 1000) << label;
        EXPECT_GT(count(picture, all, is_block_yellow), area / 50) << label;
        // The background is black: the corners, and most of the picture.
        for (int x : {0, c.width - 1})
            for (int y : {0, c.height - 1})
                EXPECT_EQ(picture.pixel(x, y), 0u) << label << " at " << x << "," << y;
        EXPECT_GT(count(picture, all, is_black), area / 3) << label;
        fs::remove(file);
    }
}

// The title and the meter are drawn when asked, in their yellow at their
// corners, and not otherwise; the model stays out of those corners.
TEST_F(Snapshot, TitleAndMeterWhenAsked)
{
    const struct {
        std::vector<std::string> args;
        bool title, meter;
    } cases[] = {
        {{}, false, false},
        {{"-titles"}, true, false},
        {{"-fps"}, false, true},
        {{"-titles", "-fps"}, true, true},
        {{"-xrm", "*titles: true", "-xrm", "*doFPS: true"}, true, true},
        {{"-titles", "-no-titles"}, false, false},
    };
    for (const auto &c : cases) {
        std::string label;
        for (const std::string &a : c.args)
            label += a + " ";
        std::string file = dir + "/overlays.png";
        std::vector<std::string> args = {"-engine", "bmw_m3", "-no-move", "-no-spin"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = snapshot(file, args);
        ASSERT_EQ(r.exit_status, 0) << label << "\n" << r.err;
        Picture picture = png_read(file);
        ASSERT_TRUE(picture.read) << label;
        int title = count(picture, top_left, is_yellow);
        int meter = count(picture, bottom_left, is_yellow);
        if (c.title)
            EXPECT_GT(title, 100) << label;
        else
            EXPECT_EQ(title, 0) << label;
        if (c.meter)
            EXPECT_GT(meter, 50) << label;
        else
            EXPECT_EQ(meter, 0) << label;
        // The model is there whatever the texts.
        EXPECT_GT(count(picture, middle, is_blue), 1000) << label;
        fs::remove(file);
    }
}

// The moment: a frame count, or a time at the mode's delay, which is the
// same frame; the crank turns between the first frame and a later one.
TEST_F(Snapshot, MomentByFrameOrTime)
{
    const std::vector<std::string> still = {"-engine", "jaguar_xke", "-no-move", "-no-spin",
                                            "-geometry", "320x180"};
    auto picture_of = [&](const std::vector<std::string> &moment) {
        std::string file = dir + "/moment.png";
        std::vector<std::string> args = still;
        args.insert(args.end(), moment.begin(), moment.end());
        RunResult r = snapshot(file, args);
        EXPECT_EQ(r.exit_status, 0) << r.err;
        Picture picture = png_read(file);
        EXPECT_TRUE(picture.read);
        fs::remove(file);
        return picture.rgb;
    };
    std::vector<unsigned char> frame_1 = picture_of({"-snapshot-frame", "1"});
    std::vector<unsigned char> frame_21 = picture_of({"-snapshot-frame", "21"});
    ASSERT_FALSE(frame_1.empty());
    EXPECT_NE(frame_1, frame_21);
    // One second at 50000 microseconds a frame: the 21st frame.
    EXPECT_EQ(picture_of({"-snapshot-at", "1", "-delay", "50000"}), frame_21);
    EXPECT_EQ(picture_of({"-snapshot-at", "0"}), frame_1);
    // The same moment twice is the same picture.
    EXPECT_EQ(picture_of({"-snapshot-frame", "21"}), frame_21);
    // Without a moment, the 30th frame.
    EXPECT_EQ(picture_of({}), picture_of({"-snapshot-frame", "30"}));
}

// What cannot be had: one line, status 1, and no file left behind (an
// existing file keeps what it held).
TEST_F(Snapshot, BadPathsAndMoments)
{
    std::string existing = dir + "/existing.png";
    std::ofstream(existing) << "old picture";
    std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string file;
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {dir, {}, "engine: can't write the snapshot to " + dir + ": Is a directory\n"},
        {"/dev/full", {}, "engine: can't write the snapshot to /dev/full: No space left on device\n"},
        {dir + "/no/such/folder.png", {},
         "engine: can't write the snapshot to " + dir + "/no/such/folder.png: No such file or directory\n"},
        // Read-only for every user, root included.
        {"/sys/devices/system/cpu/online", {},
         "engine: can't write the snapshot to /sys/devices/system/cpu/online: Permission denied\n"},
        {"", {}, "engine: -snapshot needs a file name\n"},
        // A FIFO no one reads: refused at once, not waited on.
        {fifo, {}, "engine: can't write the snapshot to " + fifo + ": No such device or address\n"},
        {dir + "/large.png", {"-geometry", "20000x20000"},
         "engine: window of 20000x20000 is larger than GL can draw (16384x16384); not drawing\n"},
        {existing, {"-geometry", "20000x20000"},
         "engine: window of 20000x20000 is larger than GL can draw (16384x16384); not drawing\n"},
        {dir + "/frame.png", {"-snapshot-frame", "0"},
         "engine: snapshotFrame must be a frame from 1 to 1000000, not 0.\n"},
        {dir + "/frame.png", {"-snapshot-frame", "ten"},
         "engine: snapshotFrame must be a frame from 1 to 1000000, not ten.\n"},
        {dir + "/frame.png", {"-snapshot-at", "-1"},
         "engine: snapshotAt must be a time in seconds, 0 or more, not -1.\n"},
        {dir + "/frame.png", {"-snapshot-at", "1", "-delay", "0"},
         "engine: -snapshot-at needs a delay above 0; use -snapshot-frame\n"},
        {dir + "/frame.png", {"-snapshot-at", "1", "-snapshot-frame", "3"},
         "engine: -snapshot-frame and -snapshot-at both given; give one\n"},
    };
    for (const auto &c : cases) {
        RunResult r = snapshot(c.file, c.args);
        EXPECT_EQ(r.exit_status, 1) << c.file;
        EXPECT_EQ(r.err, c.line) << c.file;
    }
    EXPECT_EQ(read_file(existing), "old picture");
    std::vector<std::string> left;
    for (const fs::directory_entry &e : fs::directory_iterator(dir))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"existing.png", "fifo"}));
}

// Options of the other platforms do nothing here, each with a line; -help
// lists the snapshot's options; a missing file name is a missing value.
TEST_F(Snapshot, OtherOptionsAndHelp)
{
    std::string file = dir + "/notes.png";
    RunResult r = snapshot(file, {"-geometry", "64x36", "-root", "-layer", "top"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "engine: ignoring `-root' in a snapshot: it works on X11 only.\n"
                     "engine: ignoring `-layer' in a snapshot: it works on Wayland only.\n");
    EXPECT_TRUE(png_read(file).read);

    r = run_program(engine_command({"-snapshot", file, "-help"}), no_display());
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_NE(r.err.find("-snapshot <arg>"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("-snapshot-frame <arg>"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("-snapshot-at <arg>"), std::string::npos) << r.err;

    r = run_program(engine_command({"-snapshot"}), no_display());
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), "engine: option -snapshot needs a value\n");
}
