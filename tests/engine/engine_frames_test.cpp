// The picture of every engine over a whole firing cycle, frame by frame,
// against checksums taken from a build known to draw it right: a change in
// how a frame is drawn cannot alter what it shows unnoticed. Frames go
// through the adapter's dispatch into the engine's own draw on a real
// window, and what reached the window is read back from the X server.
//
// The reference is tests/data/engine_frames.txt. To record it again (only
// from a build whose picture is known to be right) run this program with
// ENGINE_FRAMES_WRITE=path: it writes the file and skips the comparison.
// With ENGINE_FRAMES_DUMP=directory every frame is also written there as a
// PPM picture, to find the pixels in which two builds differ.
//
// NOTE: the same triangles are not always the same pixels. How Mesa
// batches the vertices drawn in immediate mode carries over from frame to
// frame, and it decides the last bit of some lit colours: three invisible
// vertices at the end of one frame change a few thousand pixels of a later
// one by 1 or 2. Any change in the number of vertices drawn directly can do
// the same.
//
// Drawing 1,764 frames takes a while on the software rasteriser, so the
// frames are shared out between re-executed copies of this program, each
// with its own X server.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/catalogue.h"
#include "engine/state.h"
#include "support/engine_state_egl.h"
#include "meter/meter.h"
#include "support/run.h"
#include "text/texfont.h"

namespace {

// Set in the re-executed copies: the frames to draw, and the rasteriser's
// thread count.
const char *const jobs_variable = "ENGINE_FRAMES_JOBS";
const char *const threads_variable = "ENGINE_FRAMES_THREADS";
const char *const write_variable = "ENGINE_FRAMES_WRITE";
const char *const dump_variable = "ENGINE_FRAMES_DUMP";

// NOTE: the software rasteriser reads these when the first GL display is
// opened, long after static initialisation; the fonts are the tests' own
// (tests/support/main.cpp). The vector width is pinned because llvmpipe's
// arithmetic follows it (and it follows the CPU); the thread count only
// shares the screen's tiles out, and a test below checks that it changes
// nothing.
struct PinnedRenderer {
    PinnedRenderer()
    {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("GALLIUM_DRIVER", "llvmpipe", 1);
        setenv("LP_NATIVE_VECTOR_WIDTH", "128", 1);
        const char *threads = getenv(threads_variable);
        setenv("LP_NUM_THREADS", threads && *threads ? threads : "2", 1);
    }
} pinned_renderer;

const char *const reference_path = TESTS_SOURCE_DIR "/data/engine_frames.txt";
const int frame_width = 1280, frame_height = 720;

// What is printed over the picture: nothing, the title, or the title and
// the meter's text.
enum Texts { PLAIN, TITLES, METER, TEXTS_COUNT };
const char *const texts_names[TEXTS_COUNT] = { "plain", "titles", "meter" };

struct Job {
    int engine;   // row of engine_types
    Texts texts;
};

struct Frame {
    unsigned polygons;   // the frame's count, as the meter shows it
    uint64_t checksum;
};

// Frames of one job, from frame 1.
using Frames = std::vector<Frame>;
using FrameTable = std::map<std::pair<int, int>, Frames>;   // (engine, texts)

int cycle_frames(int engine)
{
    // 720 degrees of crank: every cylinder fires once.
    return 720 / engine_types[engine].crank_step;
}

int engine_row(const std::string &name)
{
    for (int e = 0; e < ENGINE_TYPE_COUNT; e++)
        if (name == engine_types[e].name)
            return e;
    return -1;
}

int texts_row(const std::string &name)
{
    for (int t = 0; t < TEXTS_COUNT; t++)
        if (name == texts_names[t])
            return t;
    return -1;
}

// The window's pixels as the server holds them: through shared memory when
// the server offers it (a frame is 3.5 MB), else through the connection.
class WindowReader {
public:
    WindowReader(Display *dpy, Window window, int width, int height)
        : dpy_(dpy), window_(window), width_(width), height_(height)
    {
        XWindowAttributes wa;
        if (!XGetWindowAttributes(dpy, window, &wa) || !XShmQueryExtension(dpy))
            return;
        img_ = XShmCreateImage(dpy, wa.visual, unsigned(wa.depth), ZPixmap, nullptr, &shm_,
                               unsigned(width), unsigned(height));
        if (!img_)
            return;
        shm_.shmid = shmget(IPC_PRIVATE, size_t(img_->bytes_per_line) * size_t(height),
                            IPC_CREAT | 0600);
        if (shm_.shmid < 0) {
            XDestroyImage(img_);
            img_ = nullptr;
            return;
        }
        shm_.shmaddr = img_->data = static_cast<char *>(shmat(shm_.shmid, nullptr, 0));
        shm_.readOnly = False;
        XShmAttach(dpy, &shm_);
        XSync(dpy, False);
        // Gone once both sides have detached, whatever becomes of the test.
        shmctl(shm_.shmid, IPC_RMID, nullptr);
    }
    ~WindowReader()
    {
        if (!img_)
            return;
        XShmDetach(dpy_, &shm_);
        XSync(dpy_, False);
        shmdt(shm_.shmaddr);
        img_->data = nullptr;
        XDestroyImage(img_);
    }
    WindowReader(const WindowReader &) = delete;
    WindowReader &operator=(const WindowReader &) = delete;

    // 64-bit FNV-1a taking one pixel (0xRRGGBB) a step, rows from the top;
    // 0 when the pixels cannot be read. With a path, the pixels are also
    // written there as a PPM picture.
    uint64_t checksum(const std::string &dump_path = "")
    {
        XImage *img = img_;
        if (img) {
            if (!XShmGetImage(dpy_, window_, img, 0, 0, AllPlanes))
                return 0;
        } else {
            img = XGetImage(dpy_, window_, 0, 0, unsigned(width_), unsigned(height_), AllPlanes,
                            ZPixmap);
            if (!img)
                return 0;
        }
        std::vector<uint8_t> ppm;
        uint64_t h = image_checksum(img, dump_path.empty() ? nullptr : &ppm);
        if (!dump_path.empty()) {
            if (FILE *out = fopen(dump_path.c_str(), "wb")) {
                fprintf(out, "P6\n%d %d\n255\n", width_, height_);
                fwrite(ppm.data(), 1, ppm.size(), out);
                fclose(out);
            }
        }
        if (img != img_)
            XDestroyImage(img);
        return h;
    }

private:
    uint64_t image_checksum(XImage *img, std::vector<uint8_t> *ppm) const
    {
        uint64_t h = 1469598103934665603ull;
        bool plain_rgb = img->bits_per_pixel == 32 && img->red_mask == 0xff0000 &&
                         img->green_mask == 0xff00 && img->blue_mask == 0xff &&
                         img->byte_order == LSBFirst;
        for (int y = 0; y < height_; y++) {
            const auto *row = reinterpret_cast<const uint8_t *>(img->data) +
                              size_t(y) * size_t(img->bytes_per_line);
            for (int x = 0; x < width_; x++) {
                uint32_t rgb;
                if (plain_rgb) {
                    const uint8_t *p = row + size_t(x) * 4;
                    rgb = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
                } else {
                    unsigned long p = XGetPixel(img, int(x), int(y));
                    auto channel = [p](unsigned long mask) -> uint32_t {
                        if (!mask)
                            return 0;
                        int shift = 0;
                        while (!(mask & 1)) {
                            mask >>= 1;
                            shift++;
                        }
                        return uint32_t((p >> shift) & mask) * 255 / uint32_t(mask);
                    };
                    rgb = channel(img->red_mask) << 16 | channel(img->green_mask) << 8 |
                          channel(img->blue_mask);
                }
                h = (h ^ rgb) * 1099511628211ull;
                if (ppm) {
                    ppm->push_back(uint8_t(rgb >> 16));
                    ppm->push_back(uint8_t(rgb >> 8));
                    ppm->push_back(uint8_t(rgb));
                }
            }
        }
        return h;
    }

    Display *dpy_;
    Window window_;
    int width_, height_;
    XImage *img_ = nullptr;
    XShmSegmentInfo shm_{};
};

// The meter's text for a frame, fixed but for the polygon count of the
// frame before (the one the real meter would show): the real text follows
// the clock.
void fixed_meter_text(FpsState *meter, unsigned polygons)
{
    meter_format_text(meter->text, sizeof meter->text, 30.0, 25.0, polygons, -1);
}

// One engine shown with motion and spin off in a window of its own.
class Shown {
public:
    explicit Shown(const Job &job)
    {
        ctx = test_engine_context(frame_width, frame_height);
        test_engine_settings(engine_types[job.engine].name);
        titles_setting = job.texts != PLAIN;
        if (job.texts == METER) {
            // As the harness makes it for a GL mode, at the bottom; its font
            // is loaded after the first frame, which so shows no meter text.
            meter = static_cast<FpsState *>(calloc(1, sizeof(FpsState)));
            meter->display = ctx->display;
            meter->window = ctx->window;
            meter->gl_text = static_cast<FpsGlText *>(calloc(1, sizeof(FpsGlText)));
            ctx->do_fps = 1;
            ctx->fps_state = meter;
            fixed_meter_text(meter, 0);
        }
        reader = std::make_unique<WindowReader>(ctx->display, ctx->window, frame_width,
                                                frame_height);
    }
    ~Shown()
    {
        reader.reset();
        if (meter) {
            // Its texture font holds textures of this window's context.
            engine_state_make_current(ctx);
            meter_release(meter);
            ctx->fps_state = nullptr;
        }
        Display *dpy = ctx->display;
        Window window = ctx->window;
        zorlmode_free(dpy, window, ctx);
        XDestroyWindow(dpy, window);
        XSync(dpy, False);
        titles_setting = 0;
    }
    Shown(const Shown &) = delete;
    Shown &operator=(const Shown &) = delete;

    Frame frame(const std::string &dump_path)
    {
        zorlmode_draw(ctx->display, ctx->window, ctx);
        Frame f{ ctx->polygon_count, reader->checksum(dump_path) };
        if (meter) {
            if (!meter->gl_text->texture_font)
                meter->gl_text->texture_font = texfont_load(ctx->display, "fpsFont");
            fixed_meter_text(meter, ctx->polygon_count);
        }
        return f;
    }

    ModeContext *ctx;
    FpsState *meter = nullptr;
    std::unique_ptr<WindowReader> reader;
};

std::string renderer_text()
{
    const char *renderer = reinterpret_cast<const char *>(glGetString(GL_RENDERER));
    const char *version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
    return std::string(renderer ? renderer : "?") + "; " + (version ? version : "?");
}

// --- Lines of frames, as the copies print them and the reference keeps them.

std::string frame_line(const Job &job, int frame, const Frame &f)
{
    char sum[32];
    snprintf(sum, sizeof sum, "%016llx", (unsigned long long)f.checksum);
    return std::string(engine_types[job.engine].name) + "|" + texts_names[job.texts] + "|" +
           std::to_string(frame) + "|" + std::to_string(f.polygons) + "|" + sum;
}

// Adds the frame lines of text to table; false at a malformed line.
bool parse_frame_lines(const std::string &text, FrameTable *table, std::string *renderer)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("renderer|", 0) == 0) {
            if (renderer)
                *renderer = line.substr(9);
            continue;
        }
        if (line.empty() || line[0] == '#' || line.find('|') == std::string::npos)
            continue;
        std::vector<std::string> fields;
        std::stringstream ss(line);
        std::string field;
        while (std::getline(ss, field, '|'))
            fields.push_back(field);
        if (fields.size() != 5)
            return false;
        int e = engine_row(fields[0]), t = texts_row(fields[1]);
        int frame = atoi(fields[2].c_str());
        if (e < 0 || t < 0 || frame < 1 || frame > cycle_frames(e))
            return false;
        Frames &frames = (*table)[{ e, t }];
        if (frames.size() < size_t(frame))
            frames.resize(size_t(frame), Frame{ 0, 0 });
        frames[size_t(frame) - 1] =
            Frame{ unsigned(strtoul(fields[3].c_str(), nullptr, 10)),
                   uint64_t(strtoull(fields[4].c_str(), nullptr, 16)) };
    }
    return true;
}

std::string read_text(const char *path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// --- Sharing the frames out.

std::vector<Job> every_job()
{
    std::vector<Job> jobs;
    for (int e = 0; e < ENGINE_TYPE_COUNT; e++)
        for (int t = 0; t < TEXTS_COUNT; t++)
            jobs.push_back(Job{ e, Texts(t) });
    return jobs;
}

std::string jobs_text(const std::vector<Job> &jobs)
{
    std::string text;
    for (const Job &j : jobs)
        text += (text.empty() ? "" : ",") + std::to_string(j.engine) + ":" + std::to_string(j.texts);
    return text;
}

std::vector<Job> jobs_of_text(const char *text)
{
    std::vector<Job> jobs;
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, ',')) {
        int e = -1, t = -1;
        if (sscanf(item.c_str(), "%d:%d", &e, &t) == 2 && e >= 0 && e < ENGINE_TYPE_COUNT &&
            t >= 0 && t < TEXTS_COUNT)
            jobs.push_back(Job{ e, Texts(t) });
    }
    return jobs;
}

// The jobs in `parts` groups of about the same drawing work (cylinders
// times frames), the largest first into the lightest group.
std::vector<std::vector<Job>> share_out(std::vector<Job> jobs, int parts)
{
    auto work = [](const Job &j) { return engine_types[j.engine].cylinders * cycle_frames(j.engine); };
    std::stable_sort(jobs.begin(), jobs.end(),
                     [&](const Job &a, const Job &b) { return work(a) > work(b); });
    std::vector<std::vector<Job>> groups((size_t(parts)));
    std::vector<int> load(size_t(parts), 0);
    for (const Job &j : jobs) {
        size_t lightest = size_t(std::min_element(load.begin(), load.end()) - load.begin());
        groups[lightest].push_back(j);
        load[lightest] += work(j);
    }
    return groups;
}

// In a re-executed copy: draws its jobs and prints their frame lines.
void draw_jobs_and_print(const std::vector<Job> &jobs)
{
    bool renderer_printed = false;
    const char *dump = getenv(dump_variable);
    for (const Job &job : jobs) {
        Shown shown(job);
        for (int f = 1; f <= cycle_frames(job.engine); f++) {
            std::string dump_path;
            if (dump && *dump) {
                char name[128];
                snprintf(name, sizeof name, "/%s-%s-%02d.ppm", engine_types[job.engine].name,
                         texts_names[job.texts], f);
                dump_path = dump + std::string(name);
                std::replace(dump_path.end() - long(strlen(name)), dump_path.end(), ' ', '_');
            }
            Frame fr = shown.frame(dump_path);
            if (!renderer_printed) {
                printf("renderer|%s\n", renderer_text().c_str());
                renderer_printed = true;
            }
            printf("%s\n", frame_line(job, f, fr).c_str());
        }
    }
    fflush(stdout);
}

// Draws the jobs in `parts` copies of this program at once, each running
// the test `test_name` with the given rasteriser thread count; the frames
// drawn, or a failure.
testing::AssertionResult draw_in_copies(const std::vector<Job> &jobs, int parts, const char *threads,
                                        const char *test_name, FrameTable *table, std::string *renderer)
{
    std::string program = test_program_path();
    if (program.empty())
        return testing::AssertionFailure() << "cannot find this test program";
    std::vector<std::vector<Job>> groups = share_out(jobs, parts);
    std::vector<std::unique_ptr<Process>> copies;
    for (const std::vector<Job> &group : groups) {
        if (group.empty())
            continue;
        RunOptions options;
        options.env = { std::string(jobs_variable) + "=" + jobs_text(group),
                        std::string(threads_variable) + "=" + threads };
        auto p = std::make_unique<Process>();
        if (!p->start({ program, std::string("--gtest_filter=EngineFrames.") + test_name }, options))
            return testing::AssertionFailure() << "cannot start a copy of " << program;
        copies.push_back(std::move(p));
    }
    for (auto &p : copies) {
        RunResult r = p->wait(500);
        if (r.exit_status != 0)
            return testing::AssertionFailure()
                   << "a copy drawing frames ended with status " << r.exit_status << " (signal "
                   << r.term_signal << (r.timed_out ? ", timed out" : "") << "):\n"
                   << r.err << r.out;
        if (!parse_frame_lines(r.out, table, renderer))
            return testing::AssertionFailure() << "a copy printed a malformed frame line:\n" << r.out;
    }
    return testing::AssertionSuccess();
}

// Every frame of every job matches the reference: the polygon count and
// the pixels. Names the first frames that differ.
void expect_frames_as_recorded(const std::vector<Job> &jobs, const FrameTable &drawn,
                               const std::string &drawn_by)
{
    FrameTable reference;
    std::string recorded_by;
    std::string text = read_text(reference_path);
    ASSERT_FALSE(text.empty()) << "no reference at " << reference_path;
    ASSERT_TRUE(parse_frame_lines(text, &reference, &recorded_by)) << reference_path;

    for (const Job &job : jobs) {
        SCOPED_TRACE(testing::Message() << engine_types[job.engine].name << ", "
                                        << texts_names[job.texts]);
        auto want = reference.find({ job.engine, job.texts });
        auto got = drawn.find({ job.engine, job.texts });
        ASSERT_NE(want, reference.end()) << "the reference has no frames for this";
        ASSERT_NE(got, drawn.end()) << "no frames were drawn";
        const size_t n = size_t(cycle_frames(job.engine));
        ASSERT_EQ(want->second.size(), n);
        ASSERT_EQ(got->second.size(), n);

        std::string polygons_differ, pixels_differ;
        int pixel_frames = 0;
        for (size_t f = 0; f < n; f++) {
            const Frame &w = want->second[f], &g = got->second[f];
            EXPECT_NE(w.checksum, 0u) << "frame " << f + 1 << " of the reference is unread";
            EXPECT_NE(g.checksum, 0u) << "frame " << f + 1 << " could not be read";
            if (w.polygons != g.polygons)
                polygons_differ += " " + std::to_string(f + 1) + " (" + std::to_string(g.polygons) +
                                   ", recorded " + std::to_string(w.polygons) + ")";
            if (w.checksum != g.checksum && ++pixel_frames <= 8)
                pixels_differ += " " + std::to_string(f + 1);
        }
        EXPECT_EQ(polygons_differ, "") << "polygon counts differ at frames" << polygons_differ;
        EXPECT_EQ(pixel_frames, 0)
            << "the pixels differ at " << pixel_frames << " of " << n << " frames, first at"
            << pixels_differ
            << (drawn_by == recorded_by ? std::string()
                                        : "; drawn by " + drawn_by + ", recorded by " + recorded_by);
    }
}

// A copy drawing its share: print the frames instead of testing.
bool is_copy()
{
    const char *jobs = getenv(jobs_variable);
    return jobs && *jobs;
}

TEST(EngineFrames, EveryEngineOverAWholeCycleAsRecorded)
{
    if (is_copy()) {
        draw_jobs_and_print(jobs_of_text(getenv(jobs_variable)));
        return;
    }
    std::vector<Job> jobs = every_job();
    FrameTable drawn;
    std::string renderer;
    ASSERT_TRUE(draw_in_copies(jobs, 3, "2", "EveryEngineOverAWholeCycleAsRecorded", &drawn, &renderer));

    const char *write_path = getenv(write_variable);
    if (write_path && *write_path) {
        FILE *out = fopen(write_path, "w");
        ASSERT_NE(out, nullptr) << write_path;
        fprintf(out,
                "# Every engine of the catalogue over a whole firing cycle (720 degrees of\n"
                "# crank), %dx%d, motion and spin off, drawn by engine_frames_test: frames\n"
                "# from 1 with no text, with the title, and with the title and a fixed\n"
                "# meter text. Fields: engine|texts|frame|polygon count|FNV-1a 64 of the\n"
                "# pixels.\n",
                frame_width, frame_height);
        fprintf(out, "renderer|%s\n", renderer.c_str());
        for (const Job &job : jobs) {
            const Frames &frames = drawn[{ job.engine, job.texts }];
            for (size_t f = 0; f < frames.size(); f++)
                fprintf(out, "%s\n", frame_line(job, int(f) + 1, frames[f]).c_str());
        }
        fclose(out);
        GTEST_SKIP() << "reference written to " << write_path << "; nothing compared";
    }
    expect_frames_as_recorded(jobs, drawn, renderer);
}

TEST(EngineFrames, RasteriserThreadCountChangesNoPixel)
{
    if (is_copy()) {
        draw_jobs_and_print(jobs_of_text(getenv(jobs_variable)));
        return;
    }
    // The engine with most to draw, with both texts, and a flat one.
    const std::vector<Job> jobs = { { engine_row("Jaguar XKE"), METER },
                                    { engine_row("VW Beetle"), PLAIN } };
    // 0 is the program's own choice: the rasteriser draws in the caller's
    // thread.
    for (const char *threads : { "0", "1", "5" }) {
        SCOPED_TRACE(testing::Message() << "LP_NUM_THREADS=" << threads);
        FrameTable drawn;
        std::string renderer;
        ASSERT_TRUE(draw_in_copies(jobs, 2, threads, "RasteriserThreadCountChangesNoPixel", &drawn,
                                   &renderer));
        expect_frames_as_recorded(jobs, drawn, renderer);
    }
}

}  // namespace
