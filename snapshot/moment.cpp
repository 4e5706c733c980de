// The snapshot's moment from its settings' texts.
#include "snapshot/moment.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

static bool blank(const char *text)
{
    return !text || text[strspn(text, " \t")] == '\0';
}

// The text without the blanks around it.
static std::string trimmed(const char *text)
{
    // Needs a text that is not blank, which the callers check first: with nothing to find, first
    // would be npos and substr would throw.
    std::string s = text;
    size_t first = s.find_first_not_of(" \t");
    size_t last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

int snapshot_moment_frames(const char *frame, const char *at, int delay, std::string *error)
{
    if (!blank(frame) && !blank(at)) {
        *error = "-snapshot-frame and -snapshot-at both given; give one";
        return 0;
    }
    if (!blank(frame)) {
        std::string text = trimmed(frame);
        char *end = nullptr;
        // strtoll sets errno on overflow but never clears it, so a stale value would refuse a good
        // number.
        errno = 0;
        long long n = strtoll(text.c_str(), &end, 10);
        if (end == text.c_str() || *end || errno || n < 1 || n > SNAPSHOT_FRAMES_MAX) {
            *error = "snapshotFrame must be a frame from 1 to " +
                     std::to_string(SNAPSHOT_FRAMES_MAX) + ", not " + text + ".";
            return 0;
        }
        return int(n);
    }
    if (!blank(at)) {
        std::string text = trimmed(at);
        char *end = nullptr;
        double seconds = strtod(text.c_str(), &end);
        // strtod also takes "inf" and "nan" and overflows to infinity; the finite test refuses
        // them all.
        if (end == text.c_str() || *end || !std::isfinite(seconds) || seconds < 0) {
            *error = "snapshotAt must be a time in seconds, 0 or more, not " + text + ".";
            return 0;
        }
        if (delay <= 0) {
            *error = "-snapshot-at needs a delay above 0; use -snapshot-frame";
            return 0;
        }
        // Frame 1 is at time 0, hence the added 1: 1 second at a delay of 30000 gives 33.33,
        // floored to 33, so frame 34. The 1e-9 keeps a quotient rounded to just under a whole
        // number from losing a frame.
        double frames = 1 + std::floor(seconds * 1e6 / delay + 1e-9);
        // Compared as a double, before the cast: converting a value too large for int is
        // undefined.
        if (frames > double(SNAPSHOT_FRAMES_MAX)) {
            *error = "-snapshot-at " + text + " is more than " +
                     std::to_string(SNAPSHOT_FRAMES_MAX) + " frames at a delay of " +
                     std::to_string(delay);
            return 0;
        }
        return int(frames);
    }
    return SNAPSHOT_DEFAULT_FRAME;
}
