/*
 * Gives whole-file operations on top of Linux descriptors, with names resolved against a folder
 * id. Opening, replacing and deleting first pass through path_seam_resolve, which handles folder 0
 * itself and asks the installed resolver about other ids. An opened file is a heap-allocated
 * SysFile that the caller must hand to sysfile_seam_close exactly once. Failed system calls go
 * through fail(), which records the error for the whole process and returns it; success leaves an
 * older error standing, except in path_seam_replace, which clears it.
 */
#include "files/path_seam.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kiv::files {

struct SysFile {
    int fd;
};

namespace {

std::atomic<short> g_last_error{0};
std::atomic<PathSeamResolver> g_resolver{nullptr};

short fail(int err)
{
    // An errno of 0 becomes EIO, so that a failure can never be returned as 0, which callers read
    // as success.
    const short code = static_cast<short>(err ? err : EIO);
    set_last_file_error(code);
    return code;
}

SysFile* open_with(const char* name, short path, int flags)
{
    std::string resolved;
    if (!path_seam_resolve(name, path, resolved))
        return nullptr;
    int fd;
    do
        fd = ::open(resolved.c_str(), flags | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        fail(errno);
        return nullptr;
    }
    return new SysFile{fd};
}

}  // namespace

short last_file_error()
{
    return g_last_error.load(std::memory_order_relaxed);
}

void set_last_file_error(short err)
{
    g_last_error.store(err, std::memory_order_relaxed);
}

void set_path_seam_resolver(PathSeamResolver resolver)
{
    // The release here pairs with the acquire in path_seam_resolve, so a thread that sees the
    // resolver also sees what was set up before it was installed.
    g_resolver.store(resolver, std::memory_order_release);
}

bool path_seam_resolve(const char* name, short path, std::string& out)
{
    if (!name || !*name) {
        fail(ENOENT);
        return false;
    }
    if (path == 0) {
        out = name;
        return true;
    }
    const PathSeamResolver resolver = g_resolver.load(std::memory_order_acquire);
    if (!resolver || !resolver(name, path, out)) {
        fail(ENOENT);
        return false;
    }
    return true;
}

bool path_seam_follow_links(const char* name, short path, std::string& out)
{
    constexpr int links_max = 40;  // as the system allows in one lookup
    std::string current;
    if (!path_seam_resolve(name, path, current))
        return false;
    std::vector<char> target(PATH_MAX);
    // The extra pass lets a chain of exactly 40 links succeed: 40 passes follow them and the last
    // finds the file. With 41 links the loop runs out and gives ELOOP.
    for (int links = 0; links <= links_max; ++links) {
        struct stat st;
        // A failing lstat also ends the walk with success, which is how a name that does not exist
        // yet comes back usable.
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            out = current;
            return true;
        }
        const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        // A completely filled buffer may hold a shortened target, so it is refused instead of
        // followed.
        if (n < 0 || static_cast<size_t>(n) >= target.size()) {
            fail(n < 0 ? errno : ENAMETOOLONG);
            return false;
        }
        // A relative target is relative to the link's folder.
        const std::string text(target.data(), static_cast<size_t>(n));
        const size_t slash = current.rfind('/');
        const bool absolute = !text.empty() && text[0] == '/';
        // For the link "/a/l", target "t" gives "/a/t" and "/t" replaces the whole path; a link
        // named without a slash is replaced by its target alone.
        current = absolute || slash == std::string::npos ? text : current.substr(0, slash + 1) + text;
    }
    fail(ELOOP);
    return false;
}

bool path_seam_has_separators(const char* name)
{
    return name && std::strchr(name, '/') != nullptr;
}

SysFile* sysfile_seam_open_read(const char* name, short path)
{
    return open_with(name, path, O_RDONLY);
}

SysFile* sysfile_seam_create(const char* name, short path)
{
    return open_with(name, path, O_WRONLY | O_CREAT | O_TRUNC);
}

SysFile* sysfile_seam_create_new(const char* name, short path)
{
    // With O_EXCL an existing name is refused before its contents can be touched.
    return open_with(name, path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW);
}

long sysfile_seam_read(SysFile* f, long* count, void* buffer)
{
    // Unusable arguments return EINVAL without changing the last file error or *count.
    if (!f || !count || *count < 0 || (*count > 0 && !buffer))
        return EINVAL;
    long done = 0;
    auto* p = static_cast<char*>(buffer);
    while (done < *count) {
        const ssize_t n = ::read(f->fd, p + done, static_cast<size_t>(*count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *count = done;
            return fail(errno);
        }
        // The end of the file is no error: asking for 10 bytes of a 4-byte file returns 0 with
        // *count at 4, so callers must check the count.
        if (n == 0)
            break;
        done += n;
    }
    *count = done;
    return 0;
}

long sysfile_seam_write(SysFile* f, long* count, const void* buffer)
{
    if (!f || !count || *count < 0 || (*count > 0 && !buffer))
        return EINVAL;
    long done = 0;
    const auto* p = static_cast<const char*>(buffer);
    while (done < *count) {
        const ssize_t n = ::write(f->fd, p + done, static_cast<size_t>(*count - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of no bytes is treated as EIO, since going round again might never end. The
        // count then tells how much did reach the file.
        if (n <= 0) {
            *count = done;
            return fail(n < 0 ? errno : EIO);
        }
        done += n;
    }
    *count = done;
    return 0;
}

long sysfile_seam_setpos(SysFile* f, long position)
{
    if (!f || position < 0)
        return EINVAL;
    return ::lseek(f->fd, position, SEEK_SET) < 0 ? fail(errno) : 0;
}

long sysfile_seam_geteof(SysFile* f, long* length)
{
    if (!f || !length)
        return EINVAL;
    struct stat st;
    if (::fstat(f->fd, &st) != 0)
        return fail(errno);
    *length = static_cast<long>(st.st_size);
    return 0;
}

long sysfile_seam_sync(SysFile* f)
{
    if (!f)
        return EINVAL;
    return ::fsync(f->fd) != 0 ? fail(errno) : 0;
}

long sysfile_seam_close(SysFile* f)
{
    if (!f)
        return EINVAL;
    const int r = ::close(f->fd);
    // Saved before the delete, which may change errno.
    const int err = errno;
    delete f;
    // EINTR counts as closed, because Linux has released the descriptor by then and a second close
    // could hit one reused by another thread. Whatever is returned, f is gone.
    return r != 0 && err != EINTR ? fail(err) : 0;
}

short path_seam_replace(const char* temporary, short path, const char* name)
{
    std::string from;
    std::string to;
    if (!path_seam_resolve(temporary, path, from) || !path_seam_resolve(name, path, to))
        return last_file_error();
    struct stat st;
    // The permissions are copied before the rename, while the new file still has its temporary
    // name. A link is not followed, and the rename replaces the link itself;
    // path_seam_follow_links gives the name to use when its target is meant.
    if (::lstat(to.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        ::chmod(from.c_str(), st.st_mode & 07777);
    if (std::rename(from.c_str(), to.c_str()) != 0)
        return fail(errno);
    set_last_file_error(0);
    return 0;
}

short path_seam_delete(const char* name, short path)
{
    std::string resolved;
    if (!path_seam_resolve(name, path, resolved))
        return last_file_error();
    // For a link this removes the link and leaves its target.
    return ::unlink(resolved.c_str()) != 0 ? fail(errno) : 0;
}

}  // namespace kiv::files
