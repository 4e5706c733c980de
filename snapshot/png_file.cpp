// PNG files with libpng. The picture is encoded in memory first, so that
// libpng's errors (which it reports with a long jump) never meet the file,
// and every failure of the file itself is one errno with one line.
#include "snapshot/png_file.h"

#include <errno.h>
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

struct PngSink {
    std::vector<unsigned char> *bytes;
    char message[256];
};

static void sink_write(png_structp png, png_bytep data, png_size_t length)
{
    PngSink *sink = static_cast<PngSink *>(png_get_io_ptr(png));
    sink->bytes->insert(sink->bytes->end(), data, data + length);
}

static void sink_flush(png_structp)
{
}

static void sink_error(png_structp png, png_const_charp message)
{
    PngSink *sink = static_cast<PngSink *>(png_get_error_ptr(png));
    snprintf(sink->message, sizeof sink->message, "%s", message ? message : "libpng failed");
    png_longjmp(png, 1);
}

static void sink_warning(png_structp, png_const_charp)
{
}

// NOTE: nothing with a destructor may live in this function's frame: libpng
// leaves it by a long jump on an error.
static bool encode(const unsigned char *rgb, int width, int height, PngSink *sink)
{
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, sink, sink_error, sink_warning);
    if (!png) {
        snprintf(sink->message, sizeof sink->message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        if (!info)
            snprintf(sink->message, sizeof sink->message, "out of memory");
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, sink, sink_write, sink_flush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; y++)
        png_write_row(png, rgb + size_t(y) * size_t(width) * 3);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool png_encode_rgb(const unsigned char *rgb, int width, int height,
                    std::vector<unsigned char> *png, std::string *error)
{
    PngSink sink = {png, ""};
    png->clear();
    if (encode(rgb, width, height, &sink))
        return true;
    *error = sink.message;
    return false;
}

bool png_file_open(PngFile *file, const char *path, std::string *error)
{
    file->path = path;
    file->fd = -1;
    file->created = false;
    file->regular = false;
    if (!path[0]) {
        *error = "no file name";
        return false;
    }
    struct stat before;
    bool existed = stat(path, &before) == 0;
    // Without O_TRUNC: the file keeps what it holds until the picture is
    // there to replace it. NOTE: without O_NONBLOCK a FIFO that no one reads
    // would hold the open for ever; the writes themselves may wait.
    int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) {
        *error = strerror(errno);
        return false;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    struct stat st;
    if (fstat(fd, &st) != 0) {
        *error = strerror(errno);
        close(fd);
        return false;
    }
    file->fd = fd;
    file->created = !existed;
    file->regular = S_ISREG(st.st_mode);
    return true;
}

static void file_remove_own(PngFile *file)
{
    if (file->created && file->regular)
        unlink(file->path.c_str());
}

bool png_file_finish(PngFile *file, const std::vector<unsigned char> &bytes, std::string *error)
{
    int fd = file->fd;
    file->fd = -1;
    int failure = 0;
    if (file->regular && ftruncate(fd, 0) != 0)
        failure = errno;
    size_t done = 0;
    while (!failure && done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            failure = n < 0 ? errno : ENOSPC;
            break;
        }
        done += size_t(n);
    }
    // A disk that is full may only say so when the data reaches it.
    if (!failure && file->regular && fsync(fd) != 0 && errno != EINVAL)
        failure = errno;
    if (close(fd) != 0 && !failure && errno != EINTR)
        failure = errno;
    if (!failure)
        return true;
    *error = strerror(failure);
    // A truncated picture is no picture: a wallpaper setter would show it.
    if (file->regular)
        unlink(file->path.c_str());
    return false;
}

void png_file_abandon(PngFile *file)
{
    if (file->fd >= 0)
        close(file->fd);
    file->fd = -1;
    file_remove_own(file);
}
