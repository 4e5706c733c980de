// The sanitized build's leak check on the engine's own runs: it runs at the
// end of a run with two windows and titles, walks every thread, and has
// guessed the bounds of no library's dynamic TLS block (a wrong guess made
// it scan a range read from stray bytes and die). Only the sanitized build
// has a leak check; the plain build skips this.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run.h"
#include "support/sanitizer.h"
#include "support/xclient.h"

namespace {

std::string logs_in(const std::string &dir)
{
    std::string text;
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *entry = readdir(d)) {
            std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            std::ifstream in(dir + "/" + name);
            std::stringstream ss;
            ss << in.rdbuf();
            text += ss.str();
            unlink((dir + "/" + name).c_str());
        }
        closedir(d);
    }
    rmdir(dir.c_str());
    return text;
}

bool drawn(Display *dpy, Window window, Process *p)
{
    for (int i = 0; i < 600 && p->running(); i++) {
        Pixels pixels;
        if (grab_window(dpy, window, &pixels))
            for (uint32_t pixel : pixels.rgb)
                if (pixel != 0)
                    return true;
        usleep(50000);
    }
    return false;
}

TEST(SanitizedRuns, LeakCheckWalksEveryThreadAndGuessesNoTlsBlock)
{
    if (!test_under_asan)
        GTEST_SKIP() << "only the sanitized build has a leak check";
    char dir[] = "/tmp/engine-sanitized-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const char *asan = getenv("ASAN_OPTIONS");
    const char *lsan = getenv("LSAN_OPTIONS");
    RunOptions options;
    // The suite's settings, and what the runtime tells of its work, in a
    // directory of this test's.
    options.env = {std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                       ":verbosity=2:log_path=" + dir + "/log",
                   std::string("LSAN_OPTIONS=") + (lsan ? lsan : "") + ":log_threads=1"};
    options.timeout = 120;

    TolerantClient x;
    ASSERT_NE(x.dpy, nullptr);
    Process p;
    ASSERT_TRUE(p.start(engine_command({"-titles", "-pair", "-geometry", "320x240"}), options));
    std::vector<Window> own = wait_for_windows_of_pid(x.dpy, p.pid(), 2, 60);
    ASSERT_EQ(own.size(), 2u) << p.err_so_far();
    for (Window w : own)
        ASSERT_TRUE(drawn(x.dpy, w, &p)) << p.err_so_far();

    send_close_request(x.dpy, own[0]);
    RunResult r = p.wait(120);
    std::string log = logs_in(dir);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(log.find("Processing thread"), std::string::npos) << "no leak check ran";
    EXPECT_EQ(log.find("LeakSanitizer has encountered a fatal error"), std::string::npos) << log;
    size_t guess = log.find("__tls_get_addr");
    EXPECT_EQ(guess, std::string::npos)
        << "the runtime took note of a dynamic TLS block: "
        << (guess == std::string::npos ? "" : log.substr(guess, log.find('\n', guess) - guess));
}

}  // namespace
