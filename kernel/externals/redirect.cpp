// Capture of standard output or standard error into a temporary file. The capture works on
// the descriptor: the stream object is never reopened, so a failure to start leaves it as
// it was, and ending the capture puts the saved descriptor back.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "externals/external_internal.h"
#include "kiv/fileops.h"
#include "kiv/fileref.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/sysfile.h"
#include "kiv/sysmem.h"

struct t_redirect {
    long which = 0;  // 0 standard output, 1 standard error
    char name[MAX_FILENAME_CHARS] = "";
    short path = 0;
    char suffix[256] = ".out";
    int saved = -1;  // the stream's descriptor before the capture
};

namespace kiv::files {

namespace {

constexpr long kLogError = 4;

std::atomic<redirect_open_file_fn> s_open_file{nullptr};

// Whether a capture of standard output (0) or standard error (1) is open. A second capture of
// the same stream is refused: ending the two out of order would leave the stream on a deleted
// file.
std::atomic<bool> s_busy[2];

int open_file_default(const char* system_path)
{
    return ::open(system_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
}

size_t stream_index(long which)
{
    return which == 0 ? 0 : 1;
}

int stream_fd(long which)
{
    return which == 0 ? STDOUT_FILENO : STDERR_FILENO;
}

FILE* stream_of(long which)
{
    return which == 0 ? stdout : stderr;
}

// Frees the record after a failed start; the saved descriptor is closed and the stream is
// free again.
t_redirect* give_up(t_redirect* r, const char* why)
{
    kivlogger_log(nullptr, kLogError, "%s", why);
    if (r->saved >= 0)
        ::close(r->saved);
    s_busy[stream_index(r->which)].store(false, std::memory_order_release);
    delete r;
    return nullptr;
}

void post_line(object* source, long kind, const std::string& line)
{
    if (kind == 1)
        object_warn(source, "%s", line.c_str());
    else if (kind == 0)
        object_error(source, " %s", line.c_str());
    else
        object_post(source, "%s", line.c_str());
}

}  // namespace

void redirect_post_text(const char* text, object* source, long kind)
{
    std::string_view rest(text ? text : "");
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string line(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        std::erase(line, '\r');
        if (!line.empty())
            post_line(source, kind, line);
    }
}

void redirect_set_open_file(redirect_open_file_fn fn)
{
    s_open_file.store(fn, std::memory_order_release);
}

}  // namespace kiv::files

using namespace kiv::files;

extern "C" {

KIV_EXPORT t_redirect* redirect_open(long which)
{
    auto r = new (std::nothrow) t_redirect;
    if (!r)
        return nullptr;
    r->which = which;
    if (s_busy[stream_index(which)].exchange(true, std::memory_order_acq_rel)) {
        kivlogger_log(nullptr, kLogError, "redirect_open: the stream is already captured");
        delete r;
        return nullptr;
    }
    if (path_tempfilename(r->suffix, r->name, &r->path) != 0)
        return give_up(r, "redirect_open: failed to get temp filename!");
    const int fd = stream_fd(which);
    std::fflush(stream_of(which));
    r->saved = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (r->saved < 0)
        return give_up(r, "redirect_open: error calling dup!");
    char native[MAX_PATH_CHARS];
    if (path_toabsolutesystempath(r->path, r->name, native) != 0)
        return give_up(r, "redirect_open: error getting full path name");
    redirect_open_file_fn open_file = s_open_file.load(std::memory_order_acquire);
    const int file = (open_file ? open_file : open_file_default)(native);
    if (file < 0)
        return give_up(r, "redirect_open: freopen failed");
    const bool moved = ::dup2(file, fd) >= 0;
    ::close(file);
    if (!moved) {
        ::unlink(native);
        return give_up(r, "redirect_open: freopen failed");
    }
    return r;
}

KIV_EXPORT void redirect_close(t_redirect* capture, t_handle* text)
{
    if (!capture) {
        object_bug(nullptr, "trying to close NULL redirect");
        return;
    }
    if (text)
        *text = nullptr;
    std::fflush(stream_of(capture->which));
    if (::dup2(capture->saved, stream_fd(capture->which)) < 0)
        kivlogger_log(nullptr, kLogError, "redirect_open: dup2 failed!");
    ::close(capture->saved);
    if (text) {
        t_filehandle fh = nullptr;
        if (path_opensysfile(capture->name, capture->path, &fh, PATH_READ_PERM) != 0 || !fh) {
            kivlogger_log(nullptr, kLogError, "redirect_close: error opening temporary output file");
        } else {
            t_handle h = nullptr;
            if (sysfile_readtohandle(fh, &h) == 0 && h && sysmem_nullterminatehandle(h) == 0)
                *text = h;
            else if (h)
                sysmem_freehandle(h);
            sysfile_close(fh);
        }
    }
    path_deletefile(capture->name, capture->path);
    s_busy[stream_index(capture->which)].store(false, std::memory_order_release);
    delete capture;
}

KIV_EXPORT void redirect_close_and_post(t_redirect* capture, object* source, long kind)
{
    if (!capture)
        return;
    t_handle text = nullptr;
    redirect_close(capture, &text);
    if (!text)
        return;
    redirect_post_text(*text, source, kind);
    sysmem_freehandle(text);
}

}  // extern "C"
