// The snapshot's moment from its settings' texts, and its PNG bytes and
// file, as plain values.
#include <gtest/gtest.h>

#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "snapshot/moment.h"
#include "snapshot/png_file.h"

// Runs the snapshot's settings parser, PNG encoder and PNG file functions directly, with no
// display or drawing. One table feeds frame and time texts to the parser and compares both the
// frame count and the exact error line. Encoded pixels are decoded again with libpng and compared
// byte for byte. The file test works in a temporary directory and follows an open with either an
// abandon or a finish, looking at the disk after each.
TEST(SnapshotMoment, TableOfCases)
{
    // A null text is a setting not given, and an empty or blank one counts the same, giving 30
    // frames. A refused row expects 0 frames with its message. A time becomes the whole delays (in
    // microseconds) that fit in it, plus one: 1 s at 30000 is 33 + 1 = 34, and 0 s is frame 1. The
    // 0.3 s row guards the rounding: in doubles 0.3 / 0.1 falls just under 3, which cut off would
    // give 3 frames, not 4.
    const struct {
        const char *frame, *at;
        int delay;
        int frames;
        const char *error;
    } cases[] = {
        {nullptr, nullptr, 30000, 30, ""},
        {"", " ", 30000, 30, ""},
        {"1", nullptr, 30000, 1, ""},
        {" 250 ", nullptr, 0, 250, ""},
        {"1000000", nullptr, 30000, 1000000, ""},
        {"1000001", nullptr, 30000, 0, "snapshotFrame must be a frame from 1 to 1000000, not 1000001."},
        {"0", nullptr, 30000, 0, "snapshotFrame must be a frame from 1 to 1000000, not 0."},
        {"-3", nullptr, 30000, 0, "snapshotFrame must be a frame from 1 to 1000000, not -3."},
        {"2.5", nullptr, 30000, 0, "snapshotFrame must be a frame from 1 to 1000000, not 2.5."},
        {"99999999999999999999", nullptr, 30000, 0,
         "snapshotFrame must be a frame from 1 to 1000000, not 99999999999999999999."},
        {nullptr, "0", 30000, 1, ""},
        {nullptr, "1", 30000, 34, ""},
        {nullptr, "1", 50000, 21, ""},
        {nullptr, "0.3", 100000, 4, ""},
        {nullptr, "0.05", 100000, 1, ""},
        {nullptr, "2.5e1", 1000000, 26, ""},
        {nullptr, "1", 0, 0, "-snapshot-at needs a delay above 0; use -snapshot-frame"},
        {nullptr, "-0.5", 30000, 0, "snapshotAt must be a time in seconds, 0 or more, not -0.5."},
        {nullptr, "soon", 30000, 0, "snapshotAt must be a time in seconds, 0 or more, not soon."},
        {nullptr, "nan", 30000, 0, "snapshotAt must be a time in seconds, 0 or more, not nan."},
        {nullptr, "inf", 30000, 0, "snapshotAt must be a time in seconds, 0 or more, not inf."},
        {nullptr, "1s", 30000, 0, "snapshotAt must be a time in seconds, 0 or more, not 1s."},
        {nullptr, "1000000", 1, 0, "-snapshot-at 1000000 is more than 1000000 frames at a delay of 1"},
        {"3", "1", 30000, 0, "-snapshot-frame and -snapshot-at both given; give one"},
    };
    for (const auto &c : cases) {
        // Fresh for each row, so an earlier row's message can't show up in a row that expects
        // none.
        std::string error;
        int frames = snapshot_moment_frames(c.frame, c.at, c.delay, &error);
        std::string label = std::string(c.frame ? c.frame : "(none)") + " / " +
                            (c.at ? c.at : "(none)") + " / " + std::to_string(c.delay);
        EXPECT_EQ(frames, c.frames) << label;
        EXPECT_EQ(error, c.error) << label;
    }
}

// The bytes are a PNG that libpng reads back pixel for pixel.
TEST(SnapshotPng, EncodesWhatItIsGiven)
{
    const int width = 7, height = 3;
    std::vector<unsigned char> rgb(width * height * 3);
    // 37 is odd, so the 63 values are all different modulo 256, and swapped channels or rows would
    // show.
    for (size_t i = 0; i < rgb.size(); i++)
        rgb[i] = (unsigned char)(i * 37 + 5);
    std::vector<unsigned char> png;
    std::string error;
    ASSERT_TRUE(png_encode_rgb(rgb.data(), width, height, &png, &error)) << error;
    png_image image;
    // libpng's simplified API wants the struct zeroed and its version set before the read begins.
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
    EXPECT_EQ(image.width, unsigned(width));
    EXPECT_EQ(image.height, unsigned(height));
    // Set before the buffer is sized, since PNG_IMAGE_SIZE depends on the format: 7 * 3 * 3 = 63
    // bytes.
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> back(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, back.data(), 0, nullptr));
    EXPECT_EQ(back, rgb);

    // A size libpng refuses is a line, not a crash.
    EXPECT_FALSE(png_encode_rgb(rgb.data(), 0, 0, &png, &error));
    EXPECT_FALSE(error.empty());
}

// A file opened and then abandoned is gone again when it was new, and kept
// as it was when it was there before.
TEST(SnapshotPng, FileOpenedFirstChangesNothingUntilWritten)
{
    // An array, not a pointer to a literal: mkdtemp writes the chosen name over the X's.
    char dir[] = "/tmp/engine-png-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string fresh = std::string(dir) + "/fresh.png";
    std::string kept = std::string(dir) + "/kept.png";
    FILE *f = fopen(kept.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("old", f);
    fclose(f);

    std::string error;
    PngFile a, b;
    ASSERT_TRUE(png_file_open(&a, fresh.c_str(), &error)) << error;
    ASSERT_TRUE(png_file_open(&b, kept.c_str(), &error)) << error;
    // Opening already creates the file, before there are bytes to write.
    EXPECT_EQ(access(fresh.c_str(), F_OK), 0);
    png_file_abandon(&a);
    png_file_abandon(&b);
    EXPECT_NE(access(fresh.c_str(), F_OK), 0);
    // Zeroed, and read one byte short of its size, so the text stays terminated.
    char text[8] = {};
    f = fopen(kept.c_str(), "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fread(text, 1, sizeof text - 1, f), 3u);
    fclose(f);
    EXPECT_STREQ(text, "old");

    // Written: the new bytes replace the old, whatever their lengths.
    ASSERT_TRUE(png_file_open(&b, kept.c_str(), &error)) << error;
    // Two bytes over three: without a truncation the file would read "ned".
    ASSERT_TRUE(png_file_finish(&b, {'n', 'e'}, &error)) << error;
    f = fopen(kept.c_str(), "r");
    ASSERT_NE(f, nullptr);
    // Clears the earlier "old", whose last letter would otherwise follow the two bytes read.
    memset(text, 0, sizeof text);
    EXPECT_EQ(fread(text, 1, sizeof text - 1, f), 2u);
    fclose(f);
    EXPECT_STREQ(text, "ne");

    // A full disk says so when the bytes go out.
    PngFile full;
    // On Linux /dev/full opens normally and fails each write with ENOSPC, so the error must come
    // from the finish.
    ASSERT_TRUE(png_file_open(&full, "/dev/full", &error)) << error;
    EXPECT_FALSE(png_file_finish(&full, {'x'}, &error));
    EXPECT_EQ(error, strerror(ENOSPC));

    // rmdir takes only an empty directory, so the kept file goes first; the abandon already
    // removed the fresh one.
    unlink(kept.c_str());
    rmdir(dir);
}
